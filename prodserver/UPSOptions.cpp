/*
 * Reads the server's command-line arguments into the option fields and holds the usage text. Parse
 * walks the arguments left to right, takes the next argument as the value of any option that needs
 * one, and checks numeric values against each option's own range. It stops at the first unknown
 * option, missing value or bad number, with a message in error. Fields set before that point keep
 * their new values. Repeated options are allowed, and the last one wins.
 */
#include "UPSOptions.h"

#include "foundation/UCp1252.h"

#include <charconv>

namespace {

bool ToInt(const std::string& text, long long low, long long high, long long& value) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    return r.ec == std::errc() && r.ptr == end && value >= low && value <= high;
}

} // namespace

// Options and values are matched exactly and case-sensitively, and there is no "--opt=value" form.
// "--help" only sets Help and does not stop the loop, so a bad option after it still makes Parse
// return false.
bool TPSOptions::Parse(const std::vector<std::string>& args, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advances the loop index past the value it takes, so the outer loop resumes at the
        // following option. Any next argument is taken as the value, even one beginning with "--":
        // "--listen --port" sets Listen to "--port".
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                // a is a reference bound before i moves, so the message still names the option and
                // not its value.
                error = "option " + a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        // Shares value's index handling and adds the range check. Example: "--plate-digits 10"
        // fails with "option --plate-digits: 10 is not a number from 0 to 9".
        auto number = [&](long long low, long long high, long long& out) {
            std::string text;
            if (!value(text))
                return false;
            if (!ToInt(text, low, high, out)) {
                error = "option " + a + ": " + text + " is not a number from " + std::to_string(low) +
                        " to " + std::to_string(high);
                return false;
            }
            return true;
        };
        // n and text are scratch values filled by number and value for the branch that matched.
        long long n = 0;
        std::string text;
        if (a == "--help" || a == "-h") {
            Help = true;
        } else if (a == "--listen") {
            if (!value(Listen))
                return false;
        } else if (a == "--port") {
            // 0 passes through to Port, where it stands for any free port.
            if (!number(0, 65535, n))
                return false;
            Port = int(n);
        } else if (a == "--port-file") {
            if (!value(PortFile))
                return false;
        } else if (a == "--prefix") {
            if (!value(text))
                return false;
            // The argument arrives as UTF-8 text and is stored converted, so the token digest runs
            // over the same bytes the client holds.
            Prefix = Utf8ToCp1252(text);
        } else if (a == "--suffix") {
            if (!value(text))
                return false;
            Suffix = Utf8ToCp1252(text);
        } else if (a == "--state") {
            if (!value(StateFile))
                return false;
        } else if (a == "--log") {
            if (!value(LogFile))
                return false;
        } else if (a == "--auto-finish") {
            AutoFinish = true;
        } else if (a == "--no-admin") {
            Admin = false;
        } else if (a == "--seeds-per-bag") {
            if (!number(1, 99999, n))
                return false;
            SeedsPerBag = int(n);
        } else if (a == "--plate-start") {
            // 999999999 is the largest nine-digit value. Each range in this chain fits in int, so
            // the narrowing casts below keep the value.
            if (!number(0, 999999999, n))
                return false;
            PlateStart = int(n);
        } else if (a == "--plate-digits") {
            if (!number(0, 9, n))
                return false;
            PlateDigits = int(n);
        } else if (a == "--max-body") {
            // 1LL << 30 is 1073741824 bytes, and 1024 is the smallest limit accepted.
            if (!number(1024, 1LL << 30, n))
                return false;
            MaxBodyBytes = size_t(n);
        } else {
            error = "unknown option " + a + " (see --help)";
            return false;
        }
    }
    // Reaching the end means every argument was consumed as an option or as an option's value.
    return true;
}

// Returned unchanged as a raw string literal, so its line breaks and indentation appear exactly as
// written.
std::string TPSOptions::HelpText() {
    return R"(sarvolentis-prodserver: a stand-in for the seed chippers' production server.

It answers the four JSON-over-HTTP operations the Sarvolentis client uses, checks every request strictly
and simulates the machines, so the chipper workflow can be trained, demonstrated and tested without them.

Usage: sarvolentis-prodserver [options]

  --listen ADDR        address to listen on (default 127.0.0.1)
  --port N             port; 0 picks a free one (default 0)
  --port-file FILE     write the port in use to FILE once listening
  --prefix TEXT        token prefix (the server row's PREFIX_TOKEN)
  --suffix TEXT        token suffix (the server row's SUFIX_TOKEN)
  --state FILE         keep the orders in FILE across restarts (written atomically)
  --log FILE           append every request and its reply to FILE
  --auto-finish        new orders are FINISHED_OK at once
  --seeds-per-bag N    seeds the sampler takes from each seed bag (default 1)
  --plate-start N      first number of default plate names (default 1)
  --plate-digits N     digits of that number, zero-filled (default 3)
  --max-body BYTES     largest request body accepted (default 8 MiB)
  --no-admin           turn the /_admin/ interface off
  --help               this text

Operations (POST, JSON body with token and atoken; atoken = md5 hex of prefix + token + suffix):
  /production_order/create   machines A/B: an order for a project's seed bags and control wells
  /production_order/results  the order's status and the positions sampled so far
  /merge_order/create        machine C: packages of chosen seeds; a repeated package gets "duplicada"
  /merge_order/results       a package's status and its seeds (situation 0 for a seed that failed)
A refused request is answered with HTTP 200, success false and a reason naming the member at fault.

The simulation:
  An order starts CREATED; each results call moves it one step on: CREATED -> RUNNING -> FINISHED_OK
  (the reply shows the status before the step). RUNNING, PAUSED and FINISHED_NOK report the first half
  of the plates, FINISHED_OK all of them. A production order may be sent again while it is CREATED.
  Seeds fill the treatment wells of each micro-plate in collection order (A1, B1, ... H1, A2, ... for
  96 wells), skipping the control wells of the order; each seed bag gives --seeds-per-bag seeds.
  Micro-plates are named project number + plate number (--plate-start, --plate-digits), as the client
  names a project's plates, unless the admin interface names them; the SMT plate of each is
  "SMT" + sequence (6 digits) + plate (3 digits).

Admin interface (only from 127.0.0.1 / ::1; JSON bodies):
  GET  /_admin/log       every request and its reply, in order
  GET  /_admin/state     the orders held
  POST /_admin/reset     forget orders, names, scripted replies and the log
  POST /_admin/plates    {"production_order_sequence":N, "plate_names":[..], "smt_ids":[..],
                          "wells":[..] (fill order), "rows":R, "cols":C}
  POST /_admin/advance   {"production_order_sequence":N} or {"merge_order_sequence":N}
  POST /_admin/status    the same plus "status":"PAUSED" etc. and "pin":true (stays until unpinned)
  POST /_admin/merge_failures  {"merge_order_sequence":N, "seeds":[{"micro_plate_id":..,"well":..}]}
  POST /_admin/script    {"endpoint":"/production_order/create", "kind":K, ...}: the next request to
                          the endpoint gets a scripted reply; K is refuse (reason), error (errors: [..]),
                          unknown_error, http_status (status, body), not_json, empty, delay (delay_ms,
                          then the normal reply) or reply (body: any JSON). With "sequence":N the
                          script waits for the request of that order (a merge order's package).
)";
}
