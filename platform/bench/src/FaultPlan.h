// The faults the controller model was told to make: which exchange each one
// picks out, and what it does to the controller's answer.
#pragma once

#include "ProtocolSession.h"

#include "bench/ControllerModel.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench::detail
{
class FaultPlan
{
public:
    void add (const ExchangePoint& where, Fault fault);
    void clear();
    // The first fault set for this exchange (number counts every output
    // report from 0), or none.
    const Fault* match (int number, const Exchange& exchange) const;
    // The first fault set for exchange `number` by its number alone, which
    // matches before the report is there.
    const Fault* matchByNumber (int number) const;

private:
    std::vector<std::pair<ExchangePoint, Fault>> faults;
};

// A pass-over fault at a section start: the controller leaves the section out
// instead of taking it, which is no failure.
bool passesOver (const Fault* fault, const Exchange& exchange);

struct FaultEffect
{
    bool harmless = false;        // the update can still be installed
    std::optional<Fault> leaving; // the controller leaves the machine after this report
};

// Changes the reply to an exchange of this kind as the fault says, and says
// so in the exchange's note.
FaultEffect applyFault (const Fault& fault, ExchangeKind kind, Reply& reply, std::string& note);
} // namespace bench::detail
