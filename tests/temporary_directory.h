// A fresh directory for the files a test needs, made in the system's
// temporary directory unless told otherwise, and removed with everything in
// it when the object goes.
#pragma once

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace fichas::testing {

class TemporaryDirectory {
public:
    explicit TemporaryDirectory(
        const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
        // create_directory() is false when the name is taken: draw another.
        std::random_device random;
        std::filesystem::path path;
        do {
            path = parent / ("fichas-" + std::to_string(random()));
        } while (!std::filesystem::create_directory(path));
        path_ = path.string();
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& path() const { return path_; }

    // Writes `contents` byte for byte to the file `name` in this directory
    // and returns the file's full path.
    std::string write_file(std::string_view name, std::string_view contents) const {
        std::string file_path = path_ + "/" + std::string(name);
        std::ofstream file(file_path, std::ios::binary | std::ios::trunc);
        file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        if (!file) {
            throw std::system_error(errno, std::generic_category(), "writing " + file_path);
        }
        return file_path;
    }

private:
    std::string path_;
};

}  // namespace fichas::testing
