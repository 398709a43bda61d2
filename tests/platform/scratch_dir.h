// A fresh directory under the temporary directory for each test, removed with its files afterwards.
#ifndef QRN_TESTS_PLATFORM_SCRATCH_DIR_H
#define QRN_TESTS_PLATFORM_SCRATCH_DIR_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Gives each test its own directory, with helpers that write and read whole files in binary mode
// by name relative to it.
class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/qrnplatXXXXXX";
        // mkdtemp replaces the X characters in place, so Dir may be taken from the string only
        // afterwards.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        Dir = templ;
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code reports failure without throwing.
        std::filesystem::remove_all(Dir, ignored);
    }
    std::string PathOf(const std::string& name) const { return Dir + "/" + name; }
    void WriteFile(const std::string& name, const std::string& content) const {
        // The temporary stream is closed at the end of this statement, so the content is written
        // before the caller goes on.
        std::ofstream(PathOf(name), std::ios::binary) << content;
    }
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string Dir;
};

#endif
