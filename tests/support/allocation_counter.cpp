#include "support/allocation_counter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define CUEWISE_NO_MALLOC_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define CUEWISE_NO_MALLOC_HOOK 1
#endif
#endif

namespace {

thread_local bool counting = false;
thread_local bool inHook = false;
bool recording = false;
long long ownCount = 0;
long long qtCount = 0;

std::map<std::string, long long> &sites()
{
    static std::map<std::string, long long> s;
    return s;
}

enum class Origin { runtime, library, application };

Origin originOf(const char *file)
{
    if (!file || !*file)
        return Origin::application;
    const char *base = std::strrchr(file, '/');
    base = base ? base + 1 : file;
    for (const char *runtime : {"libc.so", "libstdc++.so", "libgcc_s.so", "libm.so", "ld-linux"})
        if (std::strncmp(base, runtime, std::strlen(runtime)) == 0)
            return Origin::runtime;
    if (std::strncmp(file, "/usr/", 5) == 0 || std::strncmp(file, "/lib", 4) == 0)
        return Origin::library;
    return Origin::application;
}

// Code ranges of the loaded objects, taken when a count opens: dladdr walks a whole symbol table
// per call, far too slow for every frame of every allocation.
struct CodeRange
{
    std::uintptr_t begin;
    std::uintptr_t end;
    Origin origin;
};

std::vector<CodeRange> &codeRanges()
{
    static std::vector<CodeRange> ranges;
    return ranges;
}

void takeCodeRanges()
{
    auto &ranges = codeRanges();
    ranges.clear();
    dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *) {
            const Origin origin = originOf(info->dlpi_name);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto &ph = info->dlpi_phdr[i];
                if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X))
                    codeRanges().push_back({info->dlpi_addr + ph.p_vaddr,
                                            info->dlpi_addr + ph.p_vaddr + ph.p_memsz, origin});
            }
            return 0;
        },
        nullptr);
    std::sort(ranges.begin(), ranges.end(),
              [](const CodeRange &a, const CodeRange &b) { return a.begin < b.begin; });
}

// Objects loaded after the count opened (a plug-in) are looked up the slow way.
Origin originAt(void *address)
{
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    const auto &ranges = codeRanges();
    auto it = std::upper_bound(ranges.begin(), ranges.end(), a,
                               [](std::uintptr_t v, const CodeRange &r) { return v < r.begin; });
    if (it != ranges.begin() && a < std::prev(it)->end)
        return std::prev(it)->origin;
    Dl_info info{};
    return dladdr(address, &info) ? originOf(info.dli_fname) : Origin::library;
}

// Qt calls under which allocating is Qt's own business: running the event loop, scheduling a
// repaint or a timer, posting an event or a queued call, painting.
bool isQtSchedulingOrPainting(const char *symbol)
{
    if (!symbol)
        return false;
    for (const char *prefix :
         {"_ZN16QCoreApplication13processEvents", "_ZN10QEventLoop",
          "_ZN16QCoreApplication16sendPostedEvents", "_ZN16QCoreApplication9postEvent",
          "_ZNK11QMetaMethod6invoke", "_ZN11QMetaObject16invokeMethodImpl", "_ZN7QWidget6update",
          "_ZN7QWidget7repaint", "_ZN8QPainter", "_ZN6QTimer5start", "_ZN7QObject10startTimer",
          "_ZN5QTest5qWait"})
        if (std::strncmp(symbol, prefix, std::strlen(prefix)) == 0)
            return true;
    // Qt calls on in tail position, so the frame seen may be the one called: the event
    // dispatcher's processEvents, the widget's private update.
    return (std::strstr(symbol, "EventDispatcher") && std::strstr(symbol, "processEvents")) ||
           std::strncmp(symbol, "_ZN14QWidgetPrivate6update", 26) == 0;
}

std::string nameOf(void *address, const Dl_info &info)
{
    if (info.dli_sname) {
        int status = 0;
        char *demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        std::string name = status == 0 && demangled ? demangled : info.dli_sname;
        std::free(demangled);
        return name;
    }
    const char *file = info.dli_fname ? info.dli_fname : "?";
    return std::string(file) + "+" +
           std::to_string(static_cast<char *>(address) - static_cast<char *>(info.dli_fbase));
}

[[gnu::noinline]] void note()
{
    if (!counting || inHook)
        return;
    inHook = true;
    void *frames[256];
    const int n = backtrace(frames, 256);
    // frames[0] lies in this function, frames[1] in the replaced allocation function.
    int callee = -1;
    int caller = -1;
    for (int i = 2; i < n; ++i) {
        const Origin origin = originAt(static_cast<char *>(frames[i]) - 1);
        if (origin == Origin::runtime)
            continue;
        if (origin == Origin::library) {
            callee = i;
            continue;
        }
        caller = i;
        break;
    }
    // No application frame: a Qt callback of its own; under one, Qt's if the call allows it.
    bool qt = caller < 0;
    Dl_info calleeInfo{};
    if (!qt && callee >= 0) {
        static std::unordered_map<void *, bool> known;
        const auto [it, added] = known.try_emplace(frames[callee], false);
        if (added && dladdr(static_cast<char *>(frames[callee]) - 1, &calleeInfo))
            it->second = isQtSchedulingOrPainting(calleeInfo.dli_sname);
        qt = it->second;
    }
    if (qt) {
        ++qtCount;
    } else {
        ++ownCount;
        if (recording) {
            Dl_info info{};
            std::string site;
            // The innermost application frame may be an inline Qt or std function: name the
            // next two outward as well.
            for (int i = caller, named = 0; i < n && named < 3; ++i) {
                void *at = static_cast<char *>(frames[i]) - 1;
                if (originAt(at) != Origin::application)
                    continue;
                dladdr(at, &info);
                site += (named++ ? " < " : "") + nameOf(at, info);
            }
            if (callee >= 0) {
                dladdr(static_cast<char *>(frames[callee]) - 1, &calleeInfo);
                site += " <- " + nameOf(static_cast<char *>(frames[callee]) - 1, calleeInfo);
            }
            ++sites()[site];
        }
    }
    inHook = false;
}

} // namespace

#ifndef CUEWISE_NO_MALLOC_HOOK
extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);

void *malloc(std::size_t size) noexcept
{
    note();
    return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size) noexcept
{
    note();
    return __libc_calloc(count, size);
}

void *realloc(void *p, std::size_t size) noexcept
{
    note();
    return __libc_realloc(p, size);
}
}
#endif

namespace cuewise::test {

void AllocationCounter::start(bool recordSites, bool clearSites)
{
    // The first backtrace loads the unwinder, which allocates: not inside a count.
    static const bool warm = [] {
        void *frames[4];
        backtrace(frames, 4);
        return true;
    }();
    (void)warm;
    takeCodeRanges();
    recording = recordSites;
    if (recordSites && clearSites)
        sites().clear();
    ownCount = 0;
    qtCount = 0;
    counting = true;
}

AllocationCount AllocationCounter::stop()
{
    counting = false;
    return {ownCount, qtCount};
}

const std::map<std::string, long long> &AllocationCounter::ownSites()
{
    return sites();
}

bool AllocationCounter::available()
{
#ifdef CUEWISE_NO_MALLOC_HOOK
    return false;
#else
    return true;
#endif
}

} // namespace cuewise::test
