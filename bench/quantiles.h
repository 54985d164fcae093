#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <vector>

// The samples at the given quantiles (nearest rank below), in the order asked; zeros when there
// are no samples.
inline std::vector<double> quantiles(std::vector<double> samples, std::initializer_list<double> qs)
{
    std::vector<double> out;
    std::sort(samples.begin(), samples.end());
    for (double q : qs)
        out.push_back(samples.empty() ? 0.0 : samples[std::size_t(q * double(samples.size() - 1))]);
    return out;
}
