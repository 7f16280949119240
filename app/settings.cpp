/*
 * Converts stored setting text to typed values and back, and fills the view state's switches from
 * the store. Byte, 16-bit and numeric Boolean text all pass through one parser, which trims blanks
 * and must consume the whole text. Each read or write opens its own store with the group already
 * entered, so no store object is shared between calls.
 */
#include "app/settings.h"

#include "commands/command_table.h"
#include "core/ascii.h"

#include <QSettings>
#include <charconv>
#include <cmath>
#include <limits>

namespace korvane {

namespace {

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<double> ParseNumber(std::string_view text) {
    text = Trimmed(text);
    if (text.empty())
        return std::nullopt;
    // from_chars takes no leading plus, so it is dropped first: "+5" reads as 5, a lone "+" fails.
    if (text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses "12abc"; isfinite refuses "inf" and "nan", which from_chars accepts.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

template <typename T>
std::optional<T> ParseInteger(std::string_view text) {
    const auto number = ParseNumber(text);
    if (!number)
        return std::nullopt;
    const double rounded = std::nearbyint(*number);  // the default rounding: half to even
    // Checked before the cast, which is undefined out of range. For a byte, 255.4 rounds to 255
    // and passes; 255.5 rounds to 256 and is refused.
    if (rounded < std::numeric_limits<T>::min() || rounded > std::numeric_limits<T>::max()) {
        return std::nullopt;
    }
    return static_cast<T>(rounded);
}

// The store's section for the program's settings.
struct Store {
    QSettings settings{QStringLiteral("Korvane"), QStringLiteral("Korvane")};
    Store() { settings.beginGroup(QStringLiteral("Cfg")); }
};

}  // namespace

std::optional<bool> ParseBooleanText(std::string_view text) {
    const std::string_view t = Trimmed(text);
    if (EqualNoCase(t, "True"))
        return true;
    if (EqualNoCase(t, "False"))
        return false;
    // Compared unrounded: "0.4" is true here, though ParseByteText reads it as 0.
    if (const auto number = ParseNumber(t))
        return *number != 0;
    return std::nullopt;
}

std::optional<std::int16_t> ParseInt16Text(std::string_view text) {
    return ParseInteger<std::int16_t>(text);
}
std::optional<std::uint8_t> ParseByteText(std::string_view text) {
    return ParseInteger<std::uint8_t>(text);
}

std::string BooleanText(bool value) {
    return value ? "True" : "False";
}

std::optional<std::string> Settings::Read(const std::string& key) {
    Store store;
    const QString name = QString::fromStdString(key);
    // Tells a missing key from one stored with empty text.
    if (!store.settings.contains(name))
        return std::nullopt;
    return store.settings.value(name).toString().toStdString();
}

void Settings::Write(const std::string& key, const std::string& text) {
    Store store;
    store.settings.setValue(QString::fromStdString(key), QString::fromStdString(text));
}

bool Settings::ReadBoolean(const std::string& key, bool fallback) {
    const auto text = Read(key);
    if (!text)
        return fallback;
    return ParseBooleanText(*text).value_or(fallback);
}

void ReadSwitches(ViewState& state) {
    for (const CommandRow& row : CommandTable()) {
        // Rows with a null member pointer have no switch to fill, and dereferencing it would be
        // undefined.
        if (row.toggles.field != nullptr)
            state.*row.toggles.field =
                Settings::ReadBoolean(row.toggles.key, row.toggles.byDefault);
    }
}

}  // namespace korvane
