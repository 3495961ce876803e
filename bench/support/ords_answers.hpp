// ORDS answers the benchmarks read: 100,000 invoice rows x 10 columns with their metadata, and answers of
// 21 rows (the editor's page and one more) that each carry very many keys and no metadata.
#pragma once
#include <cctype>
#include <map>
#include <string>

namespace qv::bench {

constexpr int kOrdsRows = 100000;

inline const std::string& ords_invoice_answer() {
    static const std::string text = [] {
        std::string s;
        s.reserve(std::size_t{kOrdsRows} * 260);
        s += R"({"env":{"defaultTimeZone":"UTC"},"items":[{"statementId":1,"statementType":"query",)"
             R"("statementPos":{"startLine":1,"endLine":1},"statementText":"select * from invoices",)"
             R"("resultSet":{"metadata":[)";
        const char* names[] = {"invoice_id", "invoice_num", "amount",   "quantity", "created_at",
                               "status",     "description", "tax_rate", "currency", "parent_id"};
        const char* types[] = {"NUMBER",   "VARCHAR2", "NUMBER", "NUMBER",   "TIMESTAMP",
                               "VARCHAR2", "VARCHAR2", "NUMBER", "VARCHAR2", "NUMBER"};
        for (int c = 0; c < 10; ++c) {
            std::string upper = names[c];
            for (char& ch : upper)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            s += std::string(c ? "," : "") + R"({"columnName":")" + upper + R"(","jsonColumnName":")" + names[c] +
                 R"(","columnTypeName":")" + types[c] + R"(","precision":38,"scale":0,"isNullable":1})";
        }
        s += R"(],"items":[)";
        for (int i = 0; i < kOrdsRows; ++i) {
            const std::string n = std::to_string(i);
            s += i ? ",{" : "{";
            s += "\"invoice_id\":" + std::to_string(1000000 + i);
            s += ",\"invoice_num\":\"INV-2026-" + n + "\"";
            s += ",\"amount\":" + std::to_string(i % 100000) + "." + std::to_string(10 + i % 90);
            s += ",\"quantity\":" + std::to_string(i % 250);
            s += ",\"created_at\":\"2026-01-" + std::to_string(10 + i % 19) + "T10:20:30.123Z\"";
            s += i % 7 ? ",\"status\":\"VALIDATED\"" : ",\"status\":\"NEEDS REVALIDATION\"";
            s += i % 11 ? ",\"description\":\"Office supplies for the Paris branch, order " + n + "\""
                        : ",\"description\":\"R\\u00e9sum\\u00e9 \\\"quoted\\\"\\nsecond line\"";
            s += ",\"tax_rate\":0.0825";
            s += ",\"currency\":\"EUR\"";
            s += i % 3 ? ",\"parent_id\":null" : ",\"parent_id\":" + std::to_string(999000000000000000LL + i);
            s += "}";
        }
        s += R"(],"hasMore":false,"limit":100000,"offset":0,"count":100000},"response":[],"result":0}]})";
        return s;
    }();
    return text;
}

// 21 rows that each carry `keys` members and no metadata: every key becomes a column.
inline const std::string& ords_wide_answer(int keys) {
    static std::map<int, std::string> made;
    std::string& s = made[keys];
    if (s.empty()) {
        s = R"({"items":[{"statementId":1,"statementType":"query","resultSet":{"metadata":[],"items":[)";
        for (int row = 0; row < 21; ++row) {
            s += row ? ",{" : "{";
            for (int k = 0; k < keys; ++k)
                s += (k ? ",\"c" : "\"c") + std::to_string(k) + "\":" + std::to_string((row + k) % 10);
            s += "}";
        }
        s += R"(],"hasMore":false}}]})";
    }
    return s;
}

}  // namespace qv::bench
