/*
 * Parses the server's command line into TXServerOptions and its JSON configuration file into a
 * list of configuration definitions. ParseServerOptions fills the options first.
 * LoadConfigurations then reads the file named by --config, or supplies the single default
 * configuration. ParseConfigurations validates each entry, converts its name and password to
 * Windows-1252, defaults its engine and resolves SQLite paths against the data folder. Every user
 * error is thrown as EXServerOptions with a message meant for the user.
 */
#include "server/UXServerOptions.h"

#include "foundation/UCp1252.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace {

// from_chars must consume the whole text, so "12x", "", " 5" and "+5" are rejected, as is a value
// outside int or below minimum; for example, ParseInt("--lease-ms", "200", 300) throws.
int ParseInt(const std::string& option, const std::string& text, int minimum) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < minimum)
        throw EXServerOptions(option + ": not a valid number: " + text);
    return v;
}

// Goes through unsigned char so bytes above 0x7F never reach std::toupper as negative values;
// names are compared in this form so that case does not matter.
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// A relative location hangs under the data folder; for example, "a/X.db" with --data /srv gives
// /srv/a/X.db. An absolute location is kept as given.
std::string ResolveSqlite(const std::string& location, const std::string& dataDir) {
    std::filesystem::path p(location);
    if (p.is_relative())
        p = std::filesystem::path(dataDir) / p;
    return p.string();
}

} // namespace

std::string ServerUsage() {
    return "usage: sarvolentis-dataserver --data DIR [options]\n"
           "\n"
           "  --data DIR             folder of the SQLite databases (required)\n"
           "  --listen HOST:PORT     address to listen on (default 127.0.0.1:59504; port 0 picks a free "
           "one)\n"
           "  --config FILE          JSON file listing the configurations; without it one configuration\n"
           "                         SARVOLENTIS with an empty password in DIR/SARVOLENTIS.db\n"
           "  --port-file FILE       write the port actually listened on to FILE\n"
           "  --keepalive-ms N       interval of the keep-alive packets (default 30000)\n"
           "  --idle-timeout-ms N    close a connection silent for N ms (default 120000)\n"
           "  --lease-ms N           semaphores of a PostgreSQL configuration held by a server that\n"
           "                         stopped (killed, machine lost) come free after N ms (default 30000);\n"
           "                         give every server of one database the same value\n"
           "  --backup NAME --to FILE\n"
           "                         copy the SQLite configuration NAME (and its generators' file) to FILE\n"
           "                         and FILE.xds, consistently, while the running server keeps serving;\n"
           "                         then end. Run it as the server's user with the server's --data and\n"
           "                         --config. The files must not exist yet.\n"
           "  --help                 this text\n"
           "\n"
           "Configuration file:\n"
           "  {\"configurations\":[{\"name\":\"X\",\"password\":\"p\",\"engine\":\"sqlite\"|\"postgres\",\n"
           "                       \"location\":\"file (relative to --data) or libpq conninfo\"}]}\n";
}

TXServerOptions ParseServerOptions(const std::vector<std::string>& args) {
    TXServerOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Returns at once, so the options after it are not parsed and --data is not required.
        if (a == "--help" || a == "-h") {
            o.help = true;
            return o;
        }
        // Takes the next argument as this option's value and moves i past it; an option at the
        // very end with no value throws.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw EXServerOptions(a + " needs a value");
            return args[++i];
        };
        if (a == "--data") {
            o.dataDir = value();
        } else if (a == "--listen") {
            const std::string& v = value();
            // Splitting at the last colon keeps earlier colons in the host; for example,
            // "::1:8080" gives host "::1" and port 8080. A colon at position 0 means an empty host
            // and is refused.
            const auto colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0)
                throw EXServerOptions("--listen: expected HOST:PORT, got " + v);
            o.listenHost = v.substr(0, colon);
            // A minimum of 0 lets port 0 through, which picks a free port; the upper bound is
            // checked next because ParseInt has none.
            const int port = ParseInt("--listen", v.substr(colon + 1), 0);
            if (port > 65535)
                throw EXServerOptions("--listen: port out of range: " + v);
            o.listenPort = static_cast<uint16_t>(port);
        } else if (a == "--config") {
            o.configFile = value();
        } else if (a == "--port-file") {
            o.portFile = value();
        } else if (a == "--keepalive-ms") {
            o.keepAliveMs = ParseInt(a, value(), 1);
        } else if (a == "--idle-timeout-ms") {
            o.idleTimeoutMs = ParseInt(a, value(), 1);
        } else if (a == "--lease-ms") {
            // A lease shorter than 300 ms is refused.
            o.leaseMs = ParseInt(a, value(), 300);
        } else if (a == "--backup") {
            o.backupName = value();
        } else if (a == "--to") {
            o.backupTo = value();
        } else {
            // Anything else, including a stray value with no option before it, is an error.
            throw EXServerOptions("unknown option: " + a);
        }
    }
    if (o.dataDir.empty())
        throw EXServerOptions("--data DIR is required");
    // Either both --backup and --to are given or neither.
    if (o.backupName.empty() != o.backupTo.empty())
        throw EXServerOptions("--backup NAME and --to FILE go together");
    return o;
}

std::vector<TXConfigurationDef> ParseConfigurations(const std::string& json, const std::string& dataDir) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(json);
    } catch (const nlohmann::json::exception& e) {
        throw EXServerOptions(std::string("configuration file: ") + e.what());
    }
    // The top level must be an object holding a "configurations" array; any other shape gets this
    // one message.
    if (!doc.is_object() || !doc.contains("configurations") || !doc["configurations"].is_array())
        throw EXServerOptions("configuration file: expected an object with a \"configurations\" array");
    std::vector<TXConfigurationDef> list;
    std::set<std::string> names;
    for (const auto& item : doc["configurations"]) {
        if (!item.is_object())
            throw EXServerOptions("configuration file: every configuration must be an object");
        // A key that is present must be a string; an absent key throws only when required and
        // otherwise yields an empty string.
        auto text = [&](const char* key, bool required) -> std::string {
            if (!item.contains(key)) {
                if (required)
                    throw EXServerOptions(std::string("configuration file: \"") + key + "\" is missing");
                return {};
            }
            if (!item[key].is_string())
                throw EXServerOptions(std::string("configuration file: \"") + key + "\" must be a string");
            return item[key].get<std::string>();
        };
        TXConfigurationDef c;
        // JSON is UTF-8; names and passwords travel as Windows-1252 bytes on the wire.
        c.name = Utf8ToCp1252(text("name", true));
        c.password = Utf8ToCp1252(text("password", false));
        c.engine = text("engine", false);
        c.location = text("location", false);
        // The limit counts Windows-1252 bytes, after conversion.
        if (c.name.empty() || c.name.size() > 255)
            throw EXServerOptions("configuration file: a configuration name must have 1 to 255 characters");
        // Duplicates are found without regard to case, so "Shop" and "SHOP" count as the same
        // name.
        if (!names.insert(Upper(c.name)).second)
            throw EXServerOptions("configuration file: configuration " + c.name + " is listed twice");
        // A missing or empty engine means sqlite.
        if (c.engine.empty())
            c.engine = "sqlite";
        if (c.engine != "sqlite" && c.engine != "postgres")
            throw EXServerOptions("configuration file: unknown engine " + c.engine + " of " + c.name);
        if (c.engine == "sqlite") {
            // A SQLite entry without a location uses the name + ".db" in the data folder; for
            // example, "X" gives X.db. A PostgreSQL entry must give its conninfo.
            if (c.location.empty())
                c.location = c.name + ".db";
            c.location = ResolveSqlite(c.location, dataDir);
        } else if (c.location.empty()) {
            throw EXServerOptions("configuration file: " + c.name + " needs a location (a libpq conninfo)");
        }
        list.push_back(std::move(c));
    }
    // An empty array is refused, so a parsed list always holds at least one configuration.
    if (list.empty())
        throw EXServerOptions("configuration file: no configurations");
    return list;
}

void LoadConfigurations(TXServerOptions& o) {
    if (o.configFile.empty()) {
        // Without --config there is one configuration: SARVOLENTIS, with an empty password, on
        // sqlite, at SARVOLENTIS.db in the data folder.
        o.configurations = {{"SARVOLENTIS", "", "sqlite", ResolveSqlite("SARVOLENTIS.db", o.dataDir)}};
        return;
    }
    // Read in binary mode into one string, so the bytes reach the JSON parser unchanged.
    std::ifstream in(o.configFile, std::ios::binary);
    if (!in)
        throw EXServerOptions("cannot read the configuration file " + o.configFile);
    std::ostringstream text;
    text << in.rdbuf();
    o.configurations = ParseConfigurations(text.str(), o.dataDir);
}
