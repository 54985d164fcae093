/*
 * Stands in for the platform window manager by turning each request into one line in `calls`, in
 * the order made, with sizes written as "size 500x300". Setting `failNext` makes the next request
 * throw instead of being recorded and then clears itself, so exactly one request fails and the
 * failed one never appears in `calls`.
 */
#pragma once

#include "base/platform.h"

#include <string>
#include <vector>

namespace cuewise::test {

// Records every window request in order, e.g. "size 500x300".
class FakeWindowManager : public WindowManager
{
public:
    std::vector<std::string> calls;
    bool failNext = false;

    void ensureInitialized() override { record("init"); }
    void setAlwaysOnTop(bool onTop) override { record(onTop ? "onTop on" : "onTop off"); }
    void setMinimumSize(int w, int h) override { record(sized("minimum", w, h)); }
    void setSize(int w, int h) override { record(sized("size", w, h)); }
    void setPreferredOrientations(bool landscape) override
    {
        record(landscape ? "orientations landscape" : "orientations any");
    }

private:
    static std::string sized(const char *what, int w, int h)
    {
        return std::string(what) + " " + std::to_string(w) + "x" + std::to_string(h);
    }
    void record(std::string call)
    {
        if (failNext) {
            failNext = false;
            throw std::runtime_error("window request failed: " + call);
        }
        calls.push_back(std::move(call));
    }
};

} // namespace cuewise::test
