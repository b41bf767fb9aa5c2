// Matching the controller model's faults to exchanges, and applying them.
#include "FaultPlan.h"

#include "ControllerWire.h"

namespace bench
{
ExchangePoint ExchangePoint::exchange (int n)
{
    ExchangePoint p;
    p.number = n;
    return p;
}

ExchangePoint ExchangePoint::announce() { return anyOf (ExchangeKind::Announce); }

ExchangePoint ExchangePoint::sectionStart (int k)
{
    auto p = anyOf (ExchangeKind::SectionStart);
    p.section = k;
    return p;
}

ExchangePoint ExchangePoint::chunk (int k, int j)
{
    auto p = anyOf (ExchangeKind::Chunk);
    p.section = k;
    p.index = j;
    return p;
}

ExchangePoint ExchangePoint::lastChunk (int k) { return chunk (k, kLastChunk); }

ExchangePoint ExchangePoint::finishPoll (int n)
{
    auto p = anyOf (ExchangeKind::FinishPoll);
    p.index = n;
    return p;
}

ExchangePoint ExchangePoint::anyOf (ExchangeKind k)
{
    ExchangePoint p;
    p.kind = k;
    return p;
}

namespace detail
{
void FaultPlan::add (const ExchangePoint& where, Fault fault) { faults.emplace_back (where, fault); }

void FaultPlan::clear() { faults.clear(); }

const Fault* FaultPlan::match (int number, const Exchange& exchange) const
{
    for (const auto& [where, fault] : faults)
    {
        if (where.number != ExchangePoint::kAny && where.number != number)
            continue;
        if (where.kind && *where.kind != exchange.kind)
            continue;
        if (where.section != ExchangePoint::kAny && where.section != exchange.section)
            continue;
        if (where.index == ExchangePoint::kLastChunk
                ? ! exchange.last
                : (where.index != ExchangePoint::kAny && where.index != exchange.index))
            continue;
        return &fault;
    }
    return nullptr;
}

const Fault* FaultPlan::matchByNumber (int number) const
{
    for (const auto& [where, fault] : faults)
        if (where.number == number && ! where.kind && where.section == ExchangePoint::kAny
            && where.index == ExchangePoint::kAny)
            return &fault;
    return nullptr;
}

bool passesOver (const Fault* fault, const Exchange& exchange)
{
    return fault != nullptr && fault->kind == FaultKind::PassOver && exchange.kind == ExchangeKind::SectionStart;
}

FaultEffect applyFault (const Fault& fault, ExchangeKind kind, Reply& reply, std::string& note)
{
    FaultEffect effect;
    switch (fault.kind)
    {
        case FaultKind::NoAnswer:
            reply.send = false;
            note += ", fault: no answer";
            break;
        case FaultKind::WrongCode:
            if (reply.send)
                reply.setCode (fault.code);
            note += ", fault: wrong code";
            break;
        case FaultKind::PassOver:
            if (kind != ExchangeKind::SectionStart && reply.send)
                reply.setCode (kAnsPassOver); // not a section start: as any wrong code
            note += ", fault: pass over";
            effect.harmless = kind == ExchangeKind::SectionStart;
            break;
        case FaultKind::SectionEndB:
            if (reply.send && reply.code() == wire::AnsSectionEndA)
                reply.setCode (wire::AnsSectionEndB);
            effect.harmless = true;
            break;
        case FaultKind::Unplug:
            reply.send = false;
            note += ", fault: unplug";
            effect.leaving = fault;
            break;
        case FaultKind::Replug:
        case FaultKind::ReplugElsewhere:
            reply.send = false;
            note += std::string (", fault: unplug, plug into ")
                    + (fault.kind == FaultKind::Replug ? "the same port" : "another port") + " after "
                    + std::to_string (fault.replugAfter.count()) + " ms";
            effect.leaving = fault;
            break;
        case FaultKind::StopsTakingReports:
            // Such a report is never taken (ControllerModel::takesReport); had
            // it been, nothing would come back.
            reply.send = false;
            note += ", fault: stops taking reports";
            break;
    }
    return effect;
}
} // namespace detail
} // namespace bench
