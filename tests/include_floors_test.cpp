// Show that the source keeps its floors (docs/design.md): the platform
// layer includes nothing of the library, the library nothing of a
// program, and within a folder no file includes its way back to itself,
// directly or through others (a header and its source are one part).
#include <gtest/gtest.h>

#ifdef _WIN32

TEST(IncludeFloors, Posix) { GTEST_SKIP() << "skipped on Windows: the source is read where it was built"; }

#else

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path SOURCE = SOURCE_DIR;

// The quoted includes of every file in `folder` (not below it), by the
// part each file is: its name without the extension.
std::map<std::string, std::set<std::string>> includes_of(const fs::path& folder) {
    std::map<std::string, std::set<std::string>> parts;
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp" && extension != ".inc")
            continue;
        const std::string part = entry.path().stem().string();
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            std::smatch found;
            if (std::regex_search(line, found, include))
                parts[part].insert(found[1]);
        }
        parts[part];  // a part that includes nothing is one all the same
    }
    return parts;
}

// A loop among the folder's parts, as "a -> b -> a", or "".
std::string loop_among(const std::map<std::string, std::set<std::string>>& parts) {
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path;
    std::string loop;
    std::function<void(const std::string&)> visit = [&](const std::string& part) {
        state[part] = 1;
        path.push_back(part);
        for (const std::string& name : parts.at(part)) {
            const std::string other = fs::path(name).stem().string();
            if (name.find('/') != std::string::npos || other == part || !parts.count(other))
                continue;  // another folder's, or the part's own header
            if (state[other] == 1 && loop.empty()) {
                for (auto at = std::find(path.begin(), path.end(), other); at != path.end(); ++at)
                    loop += *at + " -> ";
                loop += other;
            } else if (state[other] == 0) {
                visit(other);
            }
        }
        path.pop_back();
        state[part] = 2;
    };
    for (const auto& [part, names] : parts)
        if (state[part] == 0)
            visit(part);
    return loop;
}

TEST(IncludeFloors, NoFolderIncludesItsWayBackToAFile) {
    std::vector<fs::path> folders = {SOURCE / "src", SOURCE / "src/platform", SOURCE / "src/picture"};
    for (const auto& entry : fs::directory_iterator(SOURCE / "tools"))
        if (entry.is_directory())
            folders.push_back(entry.path());
    for (const fs::path& folder : folders) {
        SCOPED_TRACE(folder.string());
        EXPECT_EQ(loop_among(includes_of(folder)), "");
    }
}

TEST(IncludeFloors, NoFloorIncludesOneAboveIt) {
    // The platform layer: itself and the system.  The library: itself and
    // the platform layer.  No program's header anywhere below the programs.
    for (const auto& [part, names] : includes_of(SOURCE / "src/platform"))
        for (const std::string& name : names) {
            SCOPED_TRACE("src/platform/" + part + " includes " + name);
            EXPECT_EQ(name.find('/'), std::string::npos);
            EXPECT_TRUE(fs::exists(SOURCE / "src/platform" / name));
        }
    for (const char* folder : {"src", "src/picture"})
        for (const auto& [part, names] : includes_of(SOURCE / folder))
            for (const std::string& name : names) {
                SCOPED_TRACE(std::string(folder) + "/" + part + " includes " + name);
                const bool library = fs::exists(SOURCE / "src" / name) || fs::exists(SOURCE / folder / name);
                EXPECT_TRUE(library || name == "version.h") << "not the library's or the platform layer's";
            }
}

}  // namespace

#endif
