// The controller model's exchange log and its text.
#include "ExchangeLog.h"

#include <cstddef>
#include <cstdio>

namespace bench
{
namespace detail
{
ExchangeLog::ExchangeLog() : started (std::chrono::steady_clock::now()) {}

std::chrono::microseconds ExchangeLog::sinceStart() const
{
    return std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - started);
}

size_t ExchangeLog::add (ExchangeRecord::Direction direction, int exchange, Report bytes, std::string note)
{
    return addAt (std::chrono::steady_clock::now(), direction, exchange, std::move (bytes), std::move (note));
}

size_t ExchangeLog::addAt (std::chrono::steady_clock::time_point when, ExchangeRecord::Direction direction,
                           int exchange, Report bytes, std::string note)
{
    ExchangeRecord r;
    r.at = std::chrono::duration_cast<std::chrono::microseconds> (when - started);
    r.direction = direction;
    r.exchange = exchange;
    r.bytes = std::move (bytes);
    r.note = std::move (note);
    all.push_back (std::move (r));
    return dropped + all.size() - 1;
}

void ExchangeLog::setNote (size_t place, std::string note)
{
    if (place >= dropped && place - dropped < all.size())
        all[place - dropped].note = std::move (note);
}

void ExchangeLog::addViolation (int exchange, const std::string& what)
{
    add (ExchangeRecord::Event, exchange, {}, kViolationPrefix + what);
    broken.push_back (what + " (exchange " + std::to_string (exchange) + ")");
}

std::vector<std::string> ExchangeLog::violations() const { return broken; }

void ExchangeLog::setListener (ControllerModel::RecordListener newListener) { listener = std::move (newListener); }

ControllerModel::RecordListener ExchangeLog::takeUnheard (std::vector<ExchangeRecord>& fresh)
{
    const size_t made = dropped + all.size();
    ControllerModel::RecordListener hearer;
    if (listener && heard < made)
    {
        fresh.assign (all.begin() + static_cast<std::ptrdiff_t> (heard - dropped), all.end());
        hearer = listener;
        heard = made;
    }
    if (! keepsRecords)
    {
        heard = made;
        dropped = made;
        all.clear();
    }
    return hearer;
}
} // namespace detail

std::string logLine (const ExchangeRecord& r)
{
    const char* tag = r.direction == ExchangeRecord::ToController     ? ">"
                      : r.direction == ExchangeRecord::FromController ? "<"
                                                                      : "*";
    char head[64];
    std::snprintf (head, sizeof head, "%12.6f %s %4d ", double (r.at.count()) / 1e6, tag, r.exchange);
    std::string line = head;
    line += hexBytes (r.bytes);
    if (! r.note.empty())
        line += (r.bytes.empty() ? "" : "  ") + r.note;
    return line;
}

std::string hexBytes (const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve (bytes.size() * 3);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (i > 0)
            text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}
} // namespace bench
