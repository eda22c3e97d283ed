#pragma once
// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes (made writable again first, for the tests
// that take the write permission away), and a free loopback port.

#include <string>

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// A port the system has just handed out on 127.0.0.1.
int free_port();
