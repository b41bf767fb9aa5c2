#include "ReportDescriptor.h"

#include <algorithm>
#include <array>
#include <optional>

namespace host
{
namespace
{
// Our limits, beyond anything a real device declares.
constexpr size_t kMaxCollectionDepth = 32;
constexpr size_t kMaxPushedGlobals = 8;
constexpr uint32_t kMaxReportSizeBits = 256; // one field
constexpr uint32_t kMaxReportCount = 0xFFFF; // fields of one main item
constexpr uint64_t kMaxReportBytes = 0xFFFF; // what a USHORT length counts, report ID included
constexpr size_t kReportIds = 256;

constexpr unsigned char kLongItemPrefix = 0xFE;

enum ItemType : unsigned
{
    mainItem = 0,
    globalItem = 1,
    localItem = 2,
    reservedType = 3
};

enum MainTag : unsigned
{
    inputTag = 0x8,
    outputTag = 0x9,
    collectionTag = 0xA,
    featureTag = 0xB,
    endCollectionTag = 0xC
};

enum GlobalTag : unsigned
{
    usagePageTag = 0x0,
    logicalMinimumTag = 0x1,
    logicalMaximumTag = 0x2,
    physicalMinimumTag = 0x3,
    physicalMaximumTag = 0x4,
    unitExponentTag = 0x5,
    unitTag = 0x6,
    reportSizeTag = 0x7,
    reportIdTag = 0x8,
    reportCountTag = 0x9,
    pushTag = 0xA,
    popTag = 0xB
};

enum LocalTag : unsigned
{
    usageTag = 0x0,
    usageMinimumTag = 0x1
};

constexpr uint32_t kApplicationCollection = 0x01;

// Main item data bits.
constexpr uint32_t kConstantBit = 0x01;
constexpr uint32_t kVariableBit = 0x02;
constexpr uint32_t kRelativeBit = 0x04;
constexpr uint32_t kNullStateBit = 0x40;

enum ReportType : size_t
{
    inputReport = 0,
    outputReport = 1,
    featureReport = 2,
    reportTypes = 3
};

struct GlobalState
{
    uint16_t usagePage = 0;
    int32_t logicalMinimum = 0;
    int32_t logicalMaximum = 0;
    int32_t physicalMinimum = 0;
    int32_t physicalMaximum = 0;
    uint32_t unitExponent = 0;
    uint32_t unit = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportId = 0;
};

// A usage as a local item gives it: four data bytes carry their own page.
struct Usage
{
    std::optional<uint16_t> page;
    uint16_t id = 0;
};

struct LocalState
{
    std::optional<Usage> usage;        // the first Usage item
    std::optional<Usage> usageMinimum; // the first Usage Minimum item
};

struct Collection
{
    uint16_t usagePage = 0;
    uint16_t usage = 0;
};

struct Item
{
    unsigned type = 0;
    unsigned tag = 0;
    size_t dataBytes = 0;
    uint32_t value = 0; // little-endian, zero-extended
};

int32_t signExtended (const Item& item)
{
    switch (item.dataBytes)
    {
        case 1: return static_cast<int8_t> (item.value);
        case 2: return static_cast<int16_t> (item.value);
        case 4: return static_cast<int32_t> (item.value);
        default: return 0;
    }
}

Usage usageOf (const Item& item)
{
    Usage usage;
    usage.id = static_cast<uint16_t> (item.value);
    if (item.dataBytes == 4)
        usage.page = static_cast<uint16_t> (item.value >> 16);
    return usage;
}

class Parser
{
public:
    Parser (const unsigned char* data, size_t size) : bytes (data), length (size) {}

    DescriptorVerdict run (ReportLayout& layout)
    {
        if (length > kMaxReportDescriptorBytes)
            return DescriptorVerdict::tooLong;
        for (size_t at = 0; at < length;)
        {
            Item item;
            if (const auto verdict = readItem (at, item); verdict != DescriptorVerdict::described)
                return verdict;
            const auto verdict = item.type == mainItem     ? onMain (item)
                                 : item.type == globalItem ? onGlobal (item)
                                                           : onLocal (item);
            if (verdict != DescriptorVerdict::described)
                return verdict;
        }
        if (! open.empty())
            return DescriptorVerdict::unbalancedCollection;
        if (! topLevel)
            return DescriptorVerdict::noApplicationCollection;
        finish (layout);
        return DescriptorVerdict::described;
    }

private:
    DescriptorVerdict readItem (size_t& at, Item& item) const
    {
        const unsigned char prefix = bytes[at];
        if (prefix == kLongItemPrefix)
            return DescriptorVerdict::longItem;
        item.type = (prefix >> 2) & 0x3u;
        item.tag = prefix >> 4;
        const unsigned sizeCode = prefix & 0x3u;
        item.dataBytes = sizeCode == 3 ? 4 : sizeCode;
        if (item.type == reservedType)
            return DescriptorVerdict::reservedItem;
        if (item.dataBytes > length - at - 1)
            return DescriptorVerdict::truncatedItem;
        for (size_t k = 0; k < item.dataBytes; ++k)
            item.value |= uint32_t (bytes[at + 1 + k]) << (8 * k);
        at += 1 + item.dataBytes;
        return DescriptorVerdict::described;
    }

    DescriptorVerdict onGlobal (const Item& item)
    {
        switch (item.tag)
        {
            case usagePageTag: global.usagePage = static_cast<uint16_t> (item.value); break;
            case logicalMinimumTag: global.logicalMinimum = signExtended (item); break;
            case logicalMaximumTag: global.logicalMaximum = signExtended (item); break;
            case physicalMinimumTag: global.physicalMinimum = signExtended (item); break;
            case physicalMaximumTag: global.physicalMaximum = signExtended (item); break;
            case unitExponentTag: global.unitExponent = item.value; break;
            case unitTag: global.unit = item.value; break;
            case reportSizeTag:
                if (item.value > kMaxReportSizeBits)
                    return DescriptorVerdict::fieldTooLarge;
                global.reportSize = item.value;
                break;
            case reportCountTag:
                if (item.value > kMaxReportCount)
                    return DescriptorVerdict::fieldTooLarge;
                global.reportCount = item.value;
                break;
            case reportIdTag:
                if (item.value == 0 || item.value >= kReportIds)
                    return DescriptorVerdict::invalidReportId;
                global.reportId = static_cast<uint8_t> (item.value);
                numbered = true;
                break;
            case pushTag:
                if (pushed.size() == kMaxPushedGlobals)
                    return DescriptorVerdict::globalStackOverflow;
                pushed.push_back (global);
                break;
            case popTag:
                if (pushed.empty())
                    return DescriptorVerdict::globalStackUnderflow;
                global = pushed.back();
                pushed.pop_back();
                break;
            default: break; // reserved tags carry nothing we describe
        }
        return DescriptorVerdict::described;
    }

    DescriptorVerdict onLocal (const Item& item)
    {
        if (item.tag == usageTag && ! local.usage)
            local.usage = usageOf (item);
        else if (item.tag == usageMinimumTag && ! local.usageMinimum)
            local.usageMinimum = usageOf (item);
        return DescriptorVerdict::described;
    }

    DescriptorVerdict onMain (const Item& item)
    {
        auto verdict = DescriptorVerdict::described;
        switch (item.tag)
        {
            case inputTag: verdict = addField (inputReport, item.value); break;
            case outputTag: verdict = addField (outputReport, item.value); break;
            case featureTag: verdict = addField (featureReport, item.value); break;
            case collectionTag: verdict = startCollection (item.value); break;
            case endCollectionTag:
                if (open.empty())
                    return DescriptorVerdict::unbalancedCollection;
                open.pop_back();
                break;
            default: break;
        }
        local = {}; // local items apply to the next main item only
        return verdict;
    }

    DescriptorVerdict startCollection (uint32_t kind)
    {
        if (open.size() == kMaxCollectionDepth)
            return DescriptorVerdict::nestedTooDeep;
        Collection collection;
        collection.usagePage = global.usagePage;
        if (local.usage)
        {
            collection.usagePage = local.usage->page.value_or (global.usagePage);
            collection.usage = local.usage->id;
        }
        if (kind == kApplicationCollection && ! topLevel)
            topLevel = collection;
        open.push_back (collections.size());
        collections.push_back (collection);
        return DescriptorVerdict::described;
    }

    DescriptorVerdict addField (ReportType type, uint32_t flags)
    {
        auto& bits = reportBits[type][global.reportId];
        const uint64_t grown = uint64_t (bits) + uint64_t (global.reportSize) * global.reportCount;
        if ((grown + 7) / 8 + 1 > kMaxReportBytes)
            return DescriptorVerdict::reportTooLong;
        bits = static_cast<uint32_t> (grown);
        hasReport[type][global.reportId] = true;
        // Constant fields are padding; arrays and one-bit variables are
        // buttons. What is left is a value.
        const bool isValue = (flags & kConstantBit) == 0 && (flags & kVariableBit) != 0 && global.reportSize > 1;
        if (type == inputReport && isValue && global.reportCount > 0)
            inputValues.push_back (valueCaps (flags));
        return DescriptorVerdict::described;
    }

    HIDP_VALUE_CAPS valueCaps (uint32_t flags) const
    {
        HIDP_VALUE_CAPS caps {};
        const std::optional<Usage>& usage = local.usage ? local.usage : local.usageMinimum;
        caps.UsagePage = usage && usage->page ? *usage->page : global.usagePage;
        caps.Usage = usage ? usage->id : 0;
        caps.IsRange = ! local.usage && local.usageMinimum ? 1 : 0;
        caps.ReportID = global.reportId;
        caps.BitField = static_cast<USHORT> (flags);
        caps.IsAbsolute = (flags & kRelativeBit) == 0 ? 1 : 0;
        caps.HasNull = (flags & kNullStateBit) != 0 ? 1 : 0;
        caps.BitSize = static_cast<USHORT> (global.reportSize);
        caps.ReportCount = static_cast<USHORT> (global.reportCount);
        caps.UnitsExp = global.unitExponent;
        caps.Units = global.unit;
        caps.LogicalMin = global.logicalMinimum;
        caps.LogicalMax = global.logicalMaximum;
        caps.PhysicalMin = global.physicalMinimum;
        caps.PhysicalMax = global.physicalMaximum;
        if (! open.empty())
        {
            caps.LinkCollection = static_cast<USHORT> (open.back());
            caps.LinkUsage = collections[open.back()].usage;
            caps.LinkUsagePage = collections[open.back()].usagePage;
        }
        return caps;
    }

    // The longest report of a type, its ID byte counted; 0 when there is none.
    USHORT longestReport (ReportType type) const
    {
        uint64_t longest = 0;
        for (size_t id = 0; id < kReportIds; ++id)
            if (hasReport[type][id])
                longest = std::max<uint64_t> (longest, (reportBits[type][id] + 7) / 8 + 1);
        return static_cast<USHORT> (longest);
    }

    void finish (ReportLayout& layout) const
    {
        HIDP_CAPS& caps = layout.description.caps;
        caps = {};
        caps.UsagePage = topLevel->usagePage;
        caps.Usage = topLevel->usage;
        caps.InputReportByteLength = longestReport (inputReport);
        caps.OutputReportByteLength = longestReport (outputReport);
        caps.FeatureReportByteLength = longestReport (featureReport);
        caps.NumberLinkCollectionNodes = static_cast<USHORT> (collections.size());
        // The stand-in's HID.DLL hands out input value capabilities only: no
        // other count may promise records it cannot give.
        caps.NumberInputValueCaps = static_cast<USHORT> (inputValues.size());
        caps.NumberInputDataIndices = static_cast<USHORT> (inputValues.size());
        layout.description.inputValues = inputValues;
        layout.numbered = numbered;
        layout.inputReports.clear();
        for (size_t id = 0; id < kReportIds; ++id)
            if (hasReport[inputReport][id])
                layout.inputReports.push_back (
                    { static_cast<uint8_t> (id), static_cast<uint16_t> ((reportBits[inputReport][id] + 7) / 8 + 1) });
    }

    const unsigned char* const bytes;
    const size_t length;
    GlobalState global;
    LocalState local;
    std::vector<GlobalState> pushed;
    std::vector<Collection> collections;
    std::vector<size_t> open; // indices into collections, innermost last
    std::optional<Collection> topLevel;
    bool numbered = false;
    std::array<std::array<uint32_t, kReportIds>, reportTypes> reportBits {};
    std::array<std::array<bool, kReportIds>, reportTypes> hasReport {};
    std::vector<HIDP_VALUE_CAPS> inputValues;
};

// Every main item takes at least one byte, so no count can pass a USHORT.
static_assert (kMaxReportDescriptorBytes <= 0xFFFF);
} // namespace

DescriptorVerdict parseReportDescriptor (const unsigned char* bytes, size_t length, ReportLayout& layout)
{
    if (bytes == nullptr && length != 0)
        return DescriptorVerdict::truncatedItem;
    return Parser (bytes, length).run (layout);
}
} // namespace host
