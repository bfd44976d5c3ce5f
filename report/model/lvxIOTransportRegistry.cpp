/*
 * Keeps a process-wide collection of items, each pointing at one transport. The transport
 * constructors fill it and their destructors and CreateNoRegister empty it. FillIOTransportNames
 * lists the registered transports offered for one kind of caller.
 */
#include "report/model/lvxIOTransportRegistry.h"
#include "platform/core/Lists.h"
#include <memory>

QUIRAMOR_IMPLEMENT_CLASS(TlvxIOTransportItem)
QUIRAMOR_IMPLEMENT_CLASS(TlvxIOTransportsCollection)

TlvxIOTransportsCollection::TlvxIOTransportsCollection() : TCollection(TlvxIOTransportItem::StaticClass()) {}

TlvxIOTransportItem *TlvxIOTransportsCollection::GetIOTransportItem(int Index) const
{
    return static_cast<TlvxIOTransportItem *>(TCollection::Items(Index));
}

int TlvxIOTransportsCollection::IndexOf(const TlvxCustomIOTransport *Filter) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetIOTransportItem(i)->IOTransport == Filter)
            return i;
    return -1;
}

void TlvxIOTransportsCollection::Register(TlvxCustomIOTransport *Filter)
{
    // A null or already listed transport is ignored, so each transport appears at most once.
    if (!Filter || IndexOf(Filter) >= 0)
        return;
    static_cast<TlvxIOTransportItem *>(Add())->IOTransport = Filter;
}

void TlvxIOTransportsCollection::Unregister(TlvxCustomIOTransport *Filter)
{
    // Walks backwards so Delete does not shift items not yet checked; every entry for Filter is
    // removed.
    for (int i = Count() - 1; i >= 0; --i)
        if (GetIOTransportItem(i)->IOTransport == Filter)
            Delete(i);
}

TlvxIOTransportsCollection *lvxRegisteredIOTransports()
{
    // Made on the first call and kept until program exit.
    static std::unique_ptr<TlvxIOTransportsCollection> registry;
    if (!registry)
        registry = std::make_unique<TlvxIOTransportsCollection>();
    return registry.get();
}

void FillIOTransportNames(TStrings *Strings, TlvxFilterVisibleState State)
{
    // The update guard is held for the whole refill, and the old lines are cleared first.
    TStringsUpdate update(*Strings);
    Strings->Clear();
    TlvxIOTransportsCollection *registry = lvxRegisteredIOTransports();
    for (int i = 0; i < registry->Count(); ++i) {
        TlvxCustomIOTransport *transport = registry->Items(i)->IOTransport;
        // Each line's object is the transport itself. A plain file transport, whose visibility is
        // always empty, is never listed.
        if (transport->Visibility().Contains(State))
            Strings->AddObject(transport->GetDescription(), transport);
    }
}
