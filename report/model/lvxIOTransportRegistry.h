#pragma once
// The process-wide list of I/O transports: every transport made through its
// ordinary constructor joins it and leaves it when destroyed, and the save
// menus and the export dialog offer its visible members.
#include "platform/core/Classes.h"
#include "report/model/lvxIOTransport.h"

class TStrings;

class TlvxIOTransportItem : public TCollectionItem {
    QUIRAMOR_CLASS(TlvxIOTransportItem, TCollectionItem)
public:
    explicit TlvxIOTransportItem(TCollection *Collection = nullptr) : TCollectionItem(Collection) {}
    // Not owned.
    TlvxCustomIOTransport *IOTransport = nullptr;
};

class TlvxIOTransportsCollection : public TCollection {
    QUIRAMOR_CLASS(TlvxIOTransportsCollection, TCollection)
public:
    TlvxIOTransportsCollection();
    TlvxIOTransportItem *Items(int Index) const { return GetIOTransportItem(Index); }
    TlvxIOTransportItem *operator[](int Index) const { return GetIOTransportItem(Index); }
    TlvxIOTransportItem *GetIOTransportItem(int Index) const;
    // Appends Filter; nil and a transport already listed are ignored.
    void Register(TlvxCustomIOTransport *Filter);
    // Frees every item that refers to Filter.
    void Unregister(TlvxCustomIOTransport *Filter);
    int IndexOf(const TlvxCustomIOTransport *Filter) const;
};

// The registry, created on first use and freed when the program ends.
TlvxIOTransportsCollection *lvxRegisteredIOTransports();

// Strings := the description of every registered transport whose
// visibility holds State, carrying the transport, in registry order.
void FillIOTransportNames(TStrings *Strings, TlvxFilterVisibleState State);
