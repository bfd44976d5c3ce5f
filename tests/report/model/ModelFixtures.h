/*
 * Each class declares its properties through a private static Publish. TTestReport acts as the
 * root, answering as a report and collecting errors. TTestView carries each kind of property, from
 * floats to a nested font and a component link. TTestItem is a collection element.
 */
#pragma once
// Small element classes with property tables, standing in for the report's
// real pages, bands and views in the model's tests.
#include "report/model/lvxClass.h"
#include "report/model/lvxCollections.h"
#include "platform/core/TypInfo.h"

enum TTestAlign { taNone, taLeft, taRight };

class TTestFont : public TPersistent {
    QUIRAMOR_CLASS(TTestFont, TPersistent)
public:
    QString FontName = QStringLiteral("Arial");
    int Size = 10;

private:
    static void Publish(TPublisher<TTestFont> &P);
};

class TTestReport : public TlvxComponent {
    QUIRAMOR_CLASS(TTestReport, TlvxComponent)
public:
    explicit TTestReport(TComponent *AOwner = nullptr) : TlvxComponent(AOwner) {}
    bool IsReport() const override { return true; }
    // Hands out its own Errors list, so tests can read what was reported.
    QStringList *ReportErrors() override { return &Errors; }

    QString Title;
    QStringList Errors;

private:
    static void Publish(TPublisher<TTestReport> &P);
};

class TTestView : public TlvxReportComponent {
    QUIRAMOR_CLASS(TTestView, TlvxReportComponent)
public:
    explicit TTestView(TComponent *AOwner = nullptr);
    ~TTestView() override;
    // Draws nothing; only the view's properties matter here.
    void Draw(TCanvas *, long double, long double, long double, long double) override {}
    void Loaded() override
    {
        // Counts the calls, then hands on to the base class.
        ++LoadedCalls;
        TlvxReportComponent::Loaded();
    }

    QString Caption;
    TTestAlign Align = taNone;
    // Created in the constructor and deleted in the destructor, so it is not null while the view
    // exists.
    TTestFont *Font;
    TlvxComponent *Link = nullptr;
    int LoadedCalls = 0;

private:
    static void Publish(TPublisher<TTestView> &P);
};

class TTestItem : public TlvxCollectionItem {
    QUIRAMOR_CLASS(TTestItem, TlvxCollectionItem)
public:
    // Joins the collection after construction instead of through the base constructor, which is
    // given nullptr.
    explicit TTestItem(TCollection *ACollection = nullptr) : TlvxCollectionItem(nullptr) { JoinCollection(ACollection); }
    bool IsUniqueNameStored() const override { return true; }
    QString Caption;

private:
    static void Publish(TPublisher<TTestItem> &P);
};
