/*
 * Maps items of a list answer to rows through one table per kind, where each entry pairs an output
 * key with a function that reads its value. The readers borrow from the item and copy nothing;
 * build_row copies their results into an object, while write_row sends them straight to the
 * writer. Since both walk the same table, they agree on keys, order and defaults. The filter
 * functions use the same low-level readers, so an item can be tested before any row is made. A
 * missing or oddly typed field gives an empty text or a default, never an error.
 */
#include "oic/rows.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "core/json/record_write.hpp"
#include "core/unicode/text.hpp"

namespace qv::oic {

namespace {

namespace js = boost::json;

// Null for a missing key and also for an item that is no object, so the readers built on this
// accept any JSON shape.
const js::value* member(const js::value& item, std::string_view key) {
    if (!item.is_object()) return nullptr;
    return item.get_object().if_contains(key);
}

// The view points into the JSON value and is valid only as long as that value lives unchanged.
std::string_view text_view(const js::value* v) {
    return v && v->is_string() ? std::string_view(v->get_string()) : std::string_view();
}

// The key's value when it is a string (also empty); "" for any other shape.
std::string_view text_view(const js::value& item, std::string_view key) {
    return text_view(member(item, key));
}

// The second key is tried when the first is missing, not a string or empty. The result is empty
// when neither has text.
std::string_view first_nonempty_view(const js::value& item, std::string_view first, std::string_view second) {
    if (auto text = text_view(item, first); !text.empty()) return text;
    return text_view(item, second);
}

// Accepts a plain string or an object. In an object the three names are tried in order and empty
// texts are passed over: an empty `displayName` with `name` "REST" gives "REST".
std::string_view adapter_type_view(const js::value& item) {
    const auto* v = member(item, "adapterType");
    if (!v) return {};
    if (v->is_string()) return v->get_string();
    if (!v->is_object()) return {};
    for (std::string_view key : {"displayName", "name", "type"})
        if (auto text = text_view(v->get_object().if_contains(key)); !text.empty()) return text;
    return {};
}

// The first tracking whose `primary` is true (or, with `primary` false, is not true).
const js::value* first_tracking(const js::array& trackings, bool primary) {
    for (const auto& entry : trackings) {
        const auto* flag = member(entry, "primary");
        // Only the boolean true counts. An entry with the text "true", with no flag or of another
        // shape is not primary, and so can be picked as the secondary one.
        const bool is_primary = flag && flag->is_bool() && flag->get_bool();
        if (is_primary == primary) return &entry;
    }
    return nullptr;
}

// One key's value read from an item without copying: a text, or one of the item's own values as it is.
struct FieldValue {
    // When `value` is set it wins and `text` is ignored. Both refer to memory owned by the item or
    // by a static default, so a FieldValue must not outlive the item.
    std::string_view text;
    const js::value* value = nullptr;
};

// A key name usable as a template argument, so each table entry below is one plain function.
template <std::size_t N>
struct Key {
    // The member has to be public: a class type used as a template argument must be structural.
    // The array includes the literal's closing zero, which is why view() gives one character less.
    char name[N];
    constexpr Key(const char (&text)[N]) { std::copy_n(text, N, name); }  // NOLINT: literal to key
    constexpr std::string_view view() const { return {name, N - 1}; }
};

// The key's text, or an empty text for a missing or differently typed value; such a field is still
// written, as "".
template <Key K>
FieldValue text(const js::value& item) {
    return {text_view(item, K.view())};
}

// For a value that may come under either of two key names, the first one preferred.
template <Key First, Key Second>
FieldValue first_filled(const js::value& item) {
    return {first_nonempty_view(item, First.view(), Second.view())};
}

// Static, because `copied` hands out the address of this value and it must still exist after the
// call returns.
const js::value& false_value() {
    static const js::value kFalse(false);
    return kFalse;
}

const js::value& zero_value() {
    static const js::value kZero(0);
    return kZero;
}

// The key's value whatever its type; the default only when the key is not there (null stays null).
template <Key K, const js::value& (*Absent)()>
FieldValue copied(const js::value& item) {
    const auto* v = member(item, K.view());
    // `&Absent()` takes the address of the returned reference, so the default is not copied
    // either. A `duration` of null is passed on as null, while a missing one becomes 0.
    return {{}, v ? v : &Absent()};
}

FieldValue adapter_type(const js::value& item) {
    return {adapter_type_view(item)};
}

// Gives the `value` text of the first matching entry; a missing list, no match or a non-string
// value all give an empty text.
template <bool Primary>
FieldValue tracking(const js::value& item) {
    const auto* trackings = member(item, "trackings");
    const auto* entry = trackings && trackings->is_array() ? first_tracking(trackings->get_array(), Primary) : nullptr;
    return {entry ? text_view(*entry, "value") : std::string_view()};
}

// A plain function pointer keeps the tables constexpr, which the order check at compile time
// depends on.
struct Field {
    std::string_view key;
    FieldValue (*read)(const js::value& item);
};

// Each kind's keys in ascending byte order, as rows keep them, with where each value is read from; the
// audit fields (`oic_audit_fields`) are the created / lastUpdated pairs.
constexpr Field kIntegration[] = {
    {"created", first_filled<"created", "createdDate">},
    {"createdBy", text<"createdBy">},
    {"description", text<"description">},
    {"id", text<"id">},
    {"lastUpdated", first_filled<"lastUpdated", "lastUpdatedDate">},
    {"lastUpdatedBy", text<"lastUpdatedBy">},
    {"lockedBy", text<"lockedBy">},
    {"lockedDate", text<"lockedDate">},
    {"lockedFlag", copied<"lockedFlag", false_value>},
    {"name", text<"name">},
    {"pattern", text<"patternDescription">},
    {"status", text<"status">},
    {"version", text<"version">},
};

constexpr Field kLookup[] = {
    {"created", first_filled<"created", "createdDate">},
    {"createdBy", text<"createdBy">},
    {"description", text<"description">},
    {"lastUpdated", first_filled<"lastUpdated", "lastUpdatedDate">},
    {"lastUpdatedBy", text<"lastUpdatedBy">},
    {"name", text<"name">},
};

constexpr Field kAdapterConnection[] = {
    {"adapterType", adapter_type},
    {"created", first_filled<"created", "createdDate">},
    {"createdBy", text<"createdBy">},
    {"id", text<"id">},
    {"lastUpdated", first_filled<"lastUpdated", "lastUpdatedDate">},
    {"lastUpdatedBy", text<"lastUpdatedBy">},
    {"name", text<"name">},
    {"status", text<"status">},
};

// Some output keys differ from the source keys: `durationMs` is read from `duration` and `version`
// from `integrationVersion`. The order follows the output key.
constexpr Field kInstance[] = {
    {"creationDate", text<"creationDate">},
    {"durationMs", copied<"duration", zero_value>},
    {"hasRecoverableFaults", copied<"hasRecoverableFaults", false_value>},
    {"id", text<"id">},
    {"integrationId", text<"integrationId">},
    {"integrationName", text<"integrationName">},
    {"invokedBy", text<"invokedBy">},
    {"lastTrackedTime", text<"lastTrackedTime">},
    {"primaryValue", tracking<true>},
    {"secondaryValue", tracking<false>},
    {"status", text<"status">},
    {"version", text<"integrationVersion">},
};

// Looks for a neighbouring pair that is not strictly ascending, so a repeated key fails as well as
// a misplaced one.
constexpr bool keys_ascending(std::span<const Field> fields) {
    return std::adjacent_find(fields.begin(), fields.end(),
                              [](const Field& a, const Field& b) { return !(a.key < b.key); }) == fields.end();
}
// Rows are filled and written in table order without sorting, so an entry in the wrong place must
// stop the build. A new table has to be added here too.
static_assert(keys_ascending(kIntegration) && keys_ascending(kLookup) && keys_ascending(kAdapterConnection) &&
              keys_ascending(kInstance));

// The returned span refers to a static table and stays valid for the whole run.
std::span<const Field> fields_of(RowKind kind) {
    switch (kind) {
        case RowKind::Integration:
            return kIntegration;
        case RowKind::Lookup:
            return kLookup;
        case RowKind::AdapterConnection:
            return kAdapterConnection;
        case RowKind::Instance:
            return kInstance;
    }
    return {};
}

// Each kind's keys as the writer writes them, quotes included, made once: written as they are for every
// row instead of being escaped again.
const std::vector<std::string>& quoted_keys(RowKind kind) {
    // Built on the first call; the initialization of a local static is thread-safe, and afterwards
    // the lists are only read.
    static const auto keys = [] {
        constexpr RowKind kKinds[] = {RowKind::Integration, RowKind::Lookup, RowKind::AdapterConnection,
                                      RowKind::Instance};
        std::array<std::vector<std::string>, std::size(kKinds)> quoted;
        // The enum value is the array index, so the kinds must stay numbered from 0 without gaps.
        // A new kind has to join `kKinds`, or its index would lie past the end of the array.
        for (const auto each : kKinds)
            for (const auto& field : fields_of(each))
                json::append_escaped(quoted[static_cast<std::size_t>(each)].emplace_back(), field.key);
        return quoted;
    }();
    return keys[static_cast<std::size_t>(kind)];
}

template <RowKind Kind>
Rows read_items(const js::value& answer) {
    const auto* items = member(answer, "items");
    // An answer of another shape gives no rows, the same result as an empty list.
    if (!items || !items->is_array()) return {};
    Rows rows;
    rows.reserve(items->get_array().size());
    // Every element gives a row, even one that is no object; its fields are then the empty texts
    // and defaults.
    for (const auto& item : items->get_array())
        rows.push_back(build_row(Kind, item));
    return rows;
}

// Whether any of the texts holds the filter, both lower-cased.
bool any_holds(std::span<const std::string_view> texts, std::string_view filter) {
    // Lower-cased once for all texts. An empty filter is found in any text, so it matches whenever
    // there is at least one text to search.
    const std::string lower_filter = unicode::lower_case(filter);
    return std::ranges::any_of(texts, [&](std::string_view text) {
        return unicode::lower_case(text).find(lower_filter) != std::string::npos;
    });
}

}  // namespace

Row build_row(RowKind kind, const js::value& item) {
    const auto fields = fields_of(kind);
    // The number is the capacity to reserve, not a count of entries, so the object does not grow
    // while it is filled.
    Row row(fields.size());
    // The keys come in order and once each: appended as they are, never sorted or looked up.
    for (const auto& field : fields) {
        const auto read = field.read(item);
        if (read.value)
            row.emplace(field.key, *read.value);
        else
            row.emplace(field.key, read.text);
    }
    // The row holds its own copies and does not depend on the item any longer.
    return row;
}

void write_row(json::Writer& w, RowKind kind, const js::value& item) {
    const auto fields = fields_of(kind);
    const auto& keys = quoted_keys(kind);
    w.begin_object();
    for (std::size_t k = 0; k < fields.size(); ++k) {
        // `keys[k]` belongs to `fields[k]`, as both lists come from the same table in the same
        // order. The key already has its quotes and escapes.
        w.raw_key(keys[k]);
        const auto read = fields[k].read(item);
        // Values taken over whole may be objects with keys in any order; sorting them here keeps
        // the bytes equal to those of a built row written sorted.
        if (read.value)
            json::write_json_sorted(w, *read.value);
        else
            w.string(read.text);
    }
    w.end_object();
}

// The keys are views of literals and the values are copies, so the result may outlive the item.
std::vector<std::pair<std::string_view, js::value>> oic_audit_fields(const js::value& item) {
    return {
        {"lastUpdated", js::string(first_nonempty_view(item, "lastUpdated", "lastUpdatedDate"))},
        {"lastUpdatedBy", js::string(text_view(item, "lastUpdatedBy"))},
        {"created", js::string(first_nonempty_view(item, "created", "createdDate"))},
        {"createdBy", js::string(text_view(item, "createdBy"))},
    };
}

std::string first_nonempty_text(const js::value& item, std::string_view first, std::string_view second) {
    return std::string(first_nonempty_view(item, first, second));
}

Row integration_row(const js::value& item) {
    return build_row(RowKind::Integration, item);
}

Row lookup_row(const js::value& item) {
    return build_row(RowKind::Lookup, item);
}

Row adapter_connection_row(const js::value& item) {
    return build_row(RowKind::AdapterConnection, item);
}

Row instance_row(const js::value& item) {
    return build_row(RowKind::Instance, item);
}

Rows read_integration_items(const js::value& answer) {
    return read_items<RowKind::Integration>(answer);
}

Rows read_lookup_items(const js::value& answer) {
    return read_items<RowKind::Lookup>(answer);
}

Rows read_connection_items(const js::value& answer) {
    return read_items<RowKind::AdapterConnection>(answer);
}

Rows read_instance_items(const js::value& answer) {
    return read_items<RowKind::Instance>(answer);
}

std::optional<std::string> tracking_value(const js::array& trackings, bool primary) {
    // An entry that matches but has no string `value` gives an empty string; nullopt means that no
    // entry matched.
    if (const auto* entry = first_tracking(trackings, primary)) return std::string(text_view(*entry, "value"));
    return std::nullopt;
}

bool oic_row_matches_filter(const Row& row, std::string_view filter) {
    std::vector<std::string_view> texts;
    // Keys that the row does not have are skipped, so one function serves all kinds. With neither
    // key there is nothing to search and the answer is false, even for an empty filter.
    for (std::string_view key : {"name", "adapterType"})
        if (const auto* v = row.if_contains(key); v && v->is_string()) texts.push_back(v->get_string());
    return any_holds(texts, filter);
}

bool oic_item_matches_filter(RowKind kind, const js::value& item, std::string_view filter) {
    // The row's `name` is always a text; only adapter connections have an `adapterType`.
    const std::string_view texts[] = {text_view(item, "name"), adapter_type_view(item)};
    // The span is cut to the name alone for other kinds: their rows have no `adapterType`, so a
    // match there would differ from the result for the built row.
    return any_holds(std::span(texts, kind == RowKind::AdapterConnection ? 2 : 1), filter);
}

std::vector<std::string> lookup_column_names(const js::array& columns) {
    std::vector<std::string> names;
    for (const auto& column : columns) {
        // An empty string is kept as a name, and so are duplicates; the order is that of the
        // input.
        if (column.is_string())
            names.emplace_back(column.get_string());
        else if (const auto* name = member(column, "name"); name && name->is_string())
            names.emplace_back(name->get_string());
    }
    return names;
}

}  // namespace qv::oic
