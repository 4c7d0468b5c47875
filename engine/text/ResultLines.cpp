#include "vellomar/ResultLines.h"

#include "vellomar/FormatHex.h"

namespace vellomar {

const char* SumFormName(SumForm form) {
    switch (form) {
    case SumForm::Sum: break;
    case SumForm::TwosComplement: return "twos";
    case SumForm::OnesComplement: return "ones";
    }
    return "sum";
}

std::string RangeLine(const ChecksumReport& report) {
    std::string line = "Start from [" + FormatHex(report.Start, 8) + "]=";
    // An empty range has no first or last value, so the line ends after the equals sign.
    if (report.First && report.Last)
        line += FormatHex(report.First->Value, UnitDigits(report.Read)) + " to [" + FormatHex(report.Last->Offset, 8) +
                "]=" + FormatHex(report.Last->Value, 2);
    return line;
}

std::uint64_t ShownValue(const ChecksumReport& report, UnitWidth addWidth, SumForm form) {
    if (report.Value) return *report.Value;
    std::uint64_t value = report.Sum;
    if (form == SumForm::TwosComplement) value = 0 - value;
    if (form == SumForm::OnesComplement) value = ~value;
    return value & UnitMask(addWidth);
}

std::string ValueLine(const ChecksumReport& report, UnitWidth addWidth, SumForm form) {
    if (report.Value) return FormatHex(*report.Value, report.ValueDigits);
    return FormatHex(ShownValue(report, addWidth, form), UnitDigits(addWidth));
}

std::string ResultText(const ChecksumReport& report, UnitWidth addWidth, SumForm form) {
    return RangeLine(report) + '\n' + ValueLine(report, addWidth, form) + '\n';
}

} // namespace vellomar
