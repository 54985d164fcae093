/*
 * Turns stored lines into values and values into storable ones without recursing over their
 * nesting. LineParser drives nlohmann's SAX parser through LineBuilder, which keeps an explicit
 * stack of the open arrays and objects and stops the parse past maxLineDepth. Before writing,
 * encodeValue wraps every single-member object whose name begins with "@" as {"@": object}. After
 * reading, decodeInPlace removes those wrappers, so a stored value can never be mistaken for a
 * wrapper. encodedDepth measures the nesting the encoding will produce, so too-deep values are
 * refused before they are copied.
 */
#include "docstore/value_codec.h"

#include "docstore/database.h"

#include <type_traits>
#include <utility>
#include <vector>

namespace cuewise::docstore {

namespace {

// "@" itself qualifies, so a value that already looks like {"@": {...}} is wrapped again and
// decodes back to itself.
bool needsWrapper(const Json &value)
{
    if (!value.is_object() || value.size() != 1)
        return false;
    const std::string &name = value.begin().key();
    return !name.empty() && name[0] == '@';
}

// Only an object inside "@" is unwrapped; {"@": 5} is an ordinary value and is kept as it is.
bool isWrapper(const Json &value)
{
    return value.is_object() && value.size() == 1 && value.begin().key() == "@" &&
           value.begin().value().is_object();
}

// Builds the value as nlohmann's own DOM parser does, with two differences: it refuses to nest
// deeper than maxLineDepth, and it moves the parser's strings instead of copying them.
class LineBuilder
{
public:
    using string_t = Json::string_t;

    LineBuilder(Json &root, std::vector<Json *> &stack)
        : root_(root)
        , stack_(stack)
    {
        // The stack is the parser's, reused across lines, so it is emptied of pointers left from
        // the previous line.
        stack_.clear();
    }

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(Json::number_integer_t v) { return value(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
    bool number_float(Json::number_float_t v, const string_t &) { return value(v); }
    bool string(string_t &v) { return value(std::move(v)); }
    bool binary(Json::binary_t &) { return false; }

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // Repeated names are found by a linear scan of the ordered members, so the member keeps its
    // first position but takes the last value.
    bool key(string_t &name)
    {
        auto &members = *stack_.back()->get_ptr<Json::object_t *>();
        for (auto &member : members) {
            if (member.first == name) { // a repeated name: the last one wins
                member_ = &member.second;
                return true;
            }
        }
        members.emplace_back(std::move(name), nullptr);
        member_ = &members.back().second;
        return true;
    }

    template<class Exception>
    bool parse_error(std::size_t, const std::string &, const Exception &)
    {
        return false;
    }

private:
    template<class V>
    Json *place(V &&v)
    {
        // An empty stack means this is the top-level value; an object root reuses the caller's
        // existing object instead of replacing it.
        if (stack_.empty()) {
            if constexpr (std::is_same_v<std::decay_t<V>, Json::value_t>) {
                if (v == Json::value_t::object && root_.is_object()) {
                    root_.get_ptr<Json::object_t *>()->clear(); // keeps its capacity
                    return &root_;
                }
            }
            root_ = Json(std::forward<V>(v));
            return &root_;
        }
        Json &top = *stack_.back();
        if (top.is_array()) {
            auto &elements = *top.get_ptr<Json::array_t *>();
            elements.emplace_back(std::forward<V>(v));
            return &elements.back();
        }
        *member_ = Json(std::forward<V>(v));
        return member_;
    }

    template<class V>
    bool value(V &&v)
    {
        place(std::forward<V>(v));
        return true;
    }

    bool open(Json::value_t type)
    {
        // Returning false stops nlohmann's parse, so sax_parse reports failure for the line.
        if (stack_.size() >= std::size_t(maxLineDepth))
            return false;
        stack_.push_back(place(type));
        return true;
    }

    bool close()
    {
        // Values outlive the parse (the database keeps them): give back what growth overshot.
        if (stack_.size() > 1) {
            Json &done = *stack_.back();
            if (done.is_object())
                done.get_ptr<Json::object_t *>()->shrink_to_fit();
            else
                done.get_ptr<Json::array_t *>()->shrink_to_fit();
        }
        stack_.pop_back();
        return true;
    }

    Json &root_;
    std::vector<Json *> &stack_;
    Json *member_ = nullptr;
};

} // namespace

bool LineParser::parse(std::string_view line, Json &out)
{
    LineBuilder builder(out, stack_);
    return Json::sax_parse(line, &builder);
}

bool parseLine(std::string_view line, Json &out)
{
    return LineParser().parse(line, out);
}

bool mayHoldWrapper(std::string_view line)
{
    // A plain text search: a hit may be a false alarm, e.g. "@" inside a string, but no hit means
    // there is no wrapper.
    return line.find("\"@\"") != std::string_view::npos;
}

int encodedDepth(const Json &value, int limit)
{
    // Each entry pairs a value with the depth of its container. E.g. {"a": [1]} reaches 2, while
    // {"@x": {}} counts 2 for the wrapped object and 3 for the inner {}.
    std::vector<std::pair<const Json *, int>> todo{{&value, 0}};
    int deepest = 0;
    while (!todo.empty()) {
        const auto [v, above] = todo.back();
        todo.pop_back();
        if (!v->is_structured())
            continue;
        const int depth = above + 1 + (needsWrapper(*v) ? 1 : 0);
        if (depth > deepest)
            deepest = depth;
        // Stops early once the limit is passed, so a hostile value is not walked fully.
        if (deepest > limit)
            return deepest;
        for (const auto &element : *v)
            todo.emplace_back(&element, depth);
    }
    return deepest;
}

Json encodeValue(const Json &value)
{
    // The line object around the value is one more level.
    if (encodedDepth(value, maxLineDepth - 1) > maxLineDepth - 1)
        throw DocStoreError("The value nests too deeply to be stored");
    Json out = value; // bounded by the check above, so the copy's recursion is shallow
    std::vector<Json *> todo{&out};
    while (!todo.empty()) {
        Json *v = todo.back();
        todo.pop_back();
        if (!v->is_structured())
            continue;
        // The original is moved into the wrapper, and then the walk continues into it, so wrapped
        // objects' members are encoded too.
        if (needsWrapper(*v)) {
            Json wrapper = Json::object();
            wrapper["@"] = std::move(*v);
            *v = std::move(wrapper);
            v = &v->begin().value();
        }
        for (auto &element : *v)
            todo.push_back(&element);
    }
    return out;
}

void decodeInPlace(Json &value)
{
    std::vector<Json *> scratch;
    decodeInPlace(value, scratch);
}

void decodeInPlace(Json &value, std::vector<Json *> &todo)
{
    // Resets the caller's scratch vector, so memory from earlier calls is reused.
    todo.assign(1, &value);
    while (!todo.empty()) {
        Json *v = todo.back();
        todo.pop_back();
        if (!v->is_structured())
            continue;
        // The object inside a wrapper is the value itself; its members are decoded in turn.
        if (isWrapper(*v)) {
            // Moved out first, because assigning *v from a member it owns would destroy the source
            // mid-assignment.
            Json inner = std::move(v->begin().value());
            *v = std::move(inner);
        }
        for (auto &element : *v)
            todo.push_back(&element);
    }
}

} // namespace cuewise::docstore
