#pragma once

#include <string>
#include <vector>

namespace cuewise {

// A duration list as the diagnostic log writes it: "[300, 60, 120, 30]".
inline std::string listText(const std::vector<int> &list)
{
    std::string text = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i)
            text += ", ";
        text += std::to_string(list[i]);
    }
    return text + "]";
}

} // namespace cuewise
