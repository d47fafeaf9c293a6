#include "workshop/workshop_config.h"

#include <cctype>
#include <filesystem>
#include <memory>
#include <utility>

#include "ini/ini.h"
#include "toolbox/core/errors.h"

namespace {

constexpr char kBenchItem[] = "Bench";
constexpr char kConnectionItem[] = "Connection";
constexpr char kReadConnectionItem[] = "ReadConnection";
constexpr char kHidden[] = "********";

struct IniDeleter {
    void operator()(IniObject ini) const { Ini_Dispose(ini); }
};
using Ini = std::unique_ptr<std::remove_pointer_t<IniObject>, IniDeleter>;

bool IsUri(const std::string &connection) {
    return connection.rfind("postgresql://", 0) == 0 || connection.rfind("postgres://", 0) == 0;
}

// Where the password's value lies in a connection: [*start, *end). False when there is none.
bool FindPassword(const std::string &c, size_t *start, size_t *end) {
    if (IsUri(c)) {
        // postgresql://user:password@host/... and ...?password=... or ...&password=...
        const size_t scheme = c.find("://") + 3;
        const size_t at = c.find('@', scheme);
        const size_t slash = c.find('/', scheme);
        if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
            const size_t colon = c.find(':', scheme);
            if (colon != std::string::npos && colon < at) {
                *start = colon + 1;
                *end = at;
                return true;
            }
        }
        for (const char *key : {"?password=", "&password="}) {
            const size_t found = c.find(key);
            if (found == std::string::npos) continue;
            *start = found + std::char_traits<char>::length(key);
            *end = c.find('&', *start);
            if (*end == std::string::npos) *end = c.size();
            return true;
        }
        return false;
    }
    // key = value pairs; a value is a word or a single-quoted text with \' and \\ inside.
    size_t i = 0;
    while (i < c.size()) {
        while (i < c.size() && std::isspace(static_cast<unsigned char>(c[i])))
            ++i;
        const size_t keyStart = i;
        while (i < c.size() && c[i] != '=' && !std::isspace(static_cast<unsigned char>(c[i])))
            ++i;
        const std::string key = c.substr(keyStart, i - keyStart);
        while (i < c.size() && std::isspace(static_cast<unsigned char>(c[i])))
            ++i;
        if (i >= c.size() || c[i] != '=') return false; // not a connection string
        ++i;
        while (i < c.size() && std::isspace(static_cast<unsigned char>(c[i])))
            ++i;
        const size_t valueStart = i;
        if (i < c.size() && c[i] == '\'') {
            ++i;
            while (i < c.size() && c[i] != '\'')
                i += c[i] == '\\' && i + 1 < c.size() ? 2 : 1;
            if (i < c.size()) ++i;
        } else {
            while (i < c.size() && !std::isspace(static_cast<unsigned char>(c[i])))
                ++i;
        }
        if (key == "password") {
            *start = valueStart;
            *end = i;
            return true;
        }
    }
    return false;
}

} // namespace

bool WorkshopConnectionHasPassword(const std::string &connection) {
    size_t start = 0, end = 0;
    return FindPassword(connection, &start, &end);
}

std::string WorkshopConnectionForLog(const std::string &connection) {
    std::string shown = connection;
    size_t start = 0, end = 0;
    // Several password keys are possible; each pass hides the first one left.
    for (int pass = 0; pass < 8 && FindPassword(shown, &start, &end); ++pass) {
        if (shown.compare(start, end - start, kHidden) == 0) break;
        shown.replace(start, end - start, kHidden);
    }
    return shown;
}

int WorkshopReadConfig(const std::string &path, WorkshopConfig *config) {
    *config = WorkshopConfig{};
    Ini ini(Ini_New(0));
    if (!ini) return RT_ERR_OUT_OF_MEMORY;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) return 0; // no file: no server
    if (Ini_ReadFromFile(ini.get(), path.c_str()) < 0) return WORKSHOP_ERR_CONFIG;
    auto text = [&](const char *item) {
        char *value = nullptr;
        return Ini_GetPointerToString(ini.get(), kWorkshopSection, item, &value) == 1 && value
                   ? std::string(value)
                   : std::string();
    };
    config->bench = text(kBenchItem);
    config->connection = text(kConnectionItem);
    config->readConnection = text(kReadConnectionItem);
    return 0;
}

int WorkshopWriteConfig(const std::string &path, const WorkshopConfig &config) {
    if (WorkshopConnectionHasPassword(config.connection) ||
        WorkshopConnectionHasPassword(config.readConnection))
        return WORKSHOP_ERR_PASSWORD_GIVEN;
    Ini ini(Ini_New(0));
    if (!ini) return RT_ERR_OUT_OF_MEMORY;
    // An empty value is left out: the file then reads back the same.
    for (const auto &[item, value] :
         {std::pair{kBenchItem, &config.bench}, std::pair{kConnectionItem, &config.connection},
          std::pair{kReadConnectionItem, &config.readConnection}})
        if (!value->empty() && Ini_PutString(ini.get(), kWorkshopSection, item, value->c_str()) < 0)
            return WORKSHOP_ERR_CONFIG;
    return Ini_WriteToFile(ini.get(), path.c_str()) < 0 ? WORKSHOP_ERR_CONFIG : 0;
}
