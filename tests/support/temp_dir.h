// A fresh host directory for one test, removed with everything in it at the
// end. Needs nothing of the emulated PC, so the FAT engine's tests use it
// as the machine's tests do.
#pragma once

#include <filesystem>
#include <string>

namespace vorla_test {

class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& Path() const { return path_; }
  // The host path of a file below the directory.
  std::string File(const std::string& relative) const { return (path_ / relative).string(); }
  // Writes bytes to a file below the directory, making its folders.
  void Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

}  // namespace vorla_test
