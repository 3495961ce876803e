// Reads a saved workbook back through tests/metadata/read_xlsx.py (openpyxl, a reader that is not ours).
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

struct Workbook {
    std::vector<std::string> sheets;
    // Per row, per column: null for no cell, else [openpyxl's data type ("n", "s", "f"…), value].
    boost::json::array rows;
    std::string xml;  // the first sheet's XML as stored

    // The cell at (row, column), both from 0; null when there is none.
    boost::json::value cell(std::size_t row, std::size_t column) const {
        if (row >= rows.size()) return nullptr;
        const auto& cells = rows[row].as_array();
        return column < cells.size() ? cells[column] : boost::json::value(nullptr);
    }
};

inline Workbook read_workbook(const std::filesystem::path& path) {
    int pipe_fds[2];
    EXPECT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::close(pipe_fds[0]);
        ::execl(QV_PYTHON, QV_PYTHON, QV_READ_XLSX, path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    std::string out;
    char buf[65536];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader failed on " << path;
    Workbook book;
    boost::system::error_code ec;
    const auto doc = boost::json::parse(out, ec);
    if (ec || !doc.is_object()) {
        ADD_FAILURE() << "unreadable reader output: " << out;
        return book;
    }
    for (const auto& name : doc.at("sheets").as_array())
        book.sheets.emplace_back(name.as_string());
    book.rows = doc.at("rows").as_array();
    book.xml = doc.at("xml").as_string();
    return book;
}

}  // namespace qv::test
