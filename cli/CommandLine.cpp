#include "CommandLine.h"

#include <array>
#include <string_view>

namespace vellomar::cli {

namespace {

enum class Option { Start, Length, To, Read, Add, Help, Version };

struct OptionName {
    std::string_view Long;
    char Short;
    Option Which;
    bool TakesValue;
};

constexpr std::array kOptions{
    OptionName{"start", 's', Option::Start, true},   OptionName{"length", 'l', Option::Length, true},
    OptionName{"to", 't', Option::To, true},         OptionName{"read", 'r', Option::Read, true},
    OptionName{"add", 'a', Option::Add, true},       OptionName{"help", 'h', Option::Help, false},
    OptionName{"version", 'V', Option::Version, false},
};

const OptionName* FindLong(std::string_view name) {
    for (const auto& option : kOptions)
        if (option.Long == name) return &option;
    return nullptr;
}

const OptionName* FindShort(char name) {
    for (const auto& option : kOptions)
        if (option.Short == name) return &option;
    return nullptr;
}

std::optional<UnitWidth> ParseWidth(std::string_view text) {
    if (text.size() != 1) return std::nullopt;
    return UnitWidthFromBytes(static_cast<unsigned>(text[0] - '0'));
}

} // namespace

std::variant<CommandLine, UsageError> ParseCommandLine(std::span<const std::string> args) {
    CommandLine line;
    std::optional<std::string> path;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (path) return UsageError{"only one FILE may be given"};
            path = arg;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        const OptionName* option = nullptr;
        std::optional<std::string> inlineValue;
        std::string shown; // the option as the user wrote it, for messages
        if (arg[1] == '-') {
            const std::size_t equals = arg.find('=');
            shown = arg.substr(0, equals);
            option = FindLong(std::string_view(shown).substr(2));
            if (equals != std::string::npos) inlineValue = arg.substr(equals + 1);
        } else {
            shown = arg.substr(0, 2);
            option = FindShort(arg[1]);
            if (arg.size() > 2) inlineValue = arg.substr(2);
        }
        if (!option) return UsageError{"unknown option " + shown};

        std::string value;
        if (option->TakesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return UsageError{"option " + shown + " needs a value"};
            }
        } else if (inlineValue) {
            return UsageError{"option " + shown + " takes no value"};
        }

        switch (option->Which) {
        case Option::Start: line.StartText = value; break;
        case Option::Length: line.LengthText = value; break;
        case Option::To: line.ToText = value; break;
        case Option::Read:
        case Option::Add: {
            const auto width = ParseWidth(value);
            if (!width) return UsageError{"option " + shown + " takes 1, 2 or 4, not \"" + value + "\""};
            (option->Which == Option::Read ? line.Read : line.Add) = *width;
            break;
        }
        case Option::Help: line.Help = true; break;
        case Option::Version: line.Version = true; break;
        }
    }

    if (line.Help || line.Version) return line;
    if (line.LengthText && line.ToText) return UsageError{"--length and --to cannot be combined"};
    if (!path) return UsageError{"no FILE given"};
    line.Path = *path;
    return line;
}

} // namespace vellomar::cli
