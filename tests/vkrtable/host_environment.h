// Test fixture: a temporary registry store and the plug-in directory, set up as a host does.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/registry.h"

// Gives each test a private directory and points the registry store and the plug-in directory at
// known places through two environment variables. SetUp fills Dir and StorePath, which the other
// helpers depend on, so a derived fixture that overrides it must call it first. The store file
// doesn't exist until something writes it.
#define VKR_KEY "Software\\Korvane\\Zentara 2\\Attribute Tables"

class HostEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/vkrtestXXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, terminated buffer; Dir is read
    // from it afterwards.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    Dir = buffer.data();
    StorePath = Dir + "/hklm.reg";
    setenv("VORNIK20_REGISTRY_FILE", StorePath.c_str(), 1);
    setenv("VORNIK20_PLUGIN_DIR", VKR_PLUGIN_DIR, 1);
  }

  void TearDown() override {
    std::remove(StorePath.c_str());
    // rmdir removes only an empty directory, so the store and its ".new" neighbour have to go
    // first.
    std::remove((StorePath + ".new").c_str());
    rmdir(Dir.c_str());
    unsetenv("VORNIK20_REGISTRY_FILE");
    unsetenv("VORNIK20_PLUGIN_DIR");
  }

  // The store file's bytes, or "<absent>".
  std::string ReadStore() const {
    std::ifstream in(StorePath, std::ios::binary);
    if (!in) return "<absent>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void WriteStore(const std::string& text) const {
    std::ofstream(StorePath, std::ios::binary) << text;
  }

  // Every value of `key`, in store order; empty when the key does not open.
  static std::vector<std::pair<std::string, std::string>> Values(const char* key) {
    std::vector<std::pair<std::string, std::string>> values;
    CRegistry registry(HKEY_LOCAL_MACHINE);
    if (!registry.MoveTo(key, 0)) return values;
    char name[FW_REG_NAME_MAX];
    char data[FW_REG_DATA_MAX];
    // Indexes run from 0 until EnumValue returns false, which ends the list.
    for (int i = 0; registry.EnumValue(i, name, sizeof name, data, sizeof data); ++i) {
      values.emplace_back(name, data);
    }
    return values;
  }

  std::string Dir;
  std::string StorePath;
};
