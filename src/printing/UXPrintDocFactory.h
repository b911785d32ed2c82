#pragma once
// The print document a screen fills: holds the settings and event handlers and hands each finished
// document over (to the preview) while starting a fresh one with the same settings.

#include "printing/UXPrintDoc.h"

#include <memory>

class TXPrintDocFactory {
public:
    TXPrintDocFactory();
    ~TXPrintDocFactory();

    TXPrintDoc& Document() { return *mDocument; }

    bool AutoFits() const { return mAutoFits; }
    void SetAutoFits(bool v);
    int TopMargin() const { return mTopMargin; }
    void SetTopMargin(int v);
    int BottomMargin() const { return mBottomMargin; }
    void SetBottomMargin(int v);
    int LeftMargin() const { return mLeftMargin; }
    void SetLeftMargin(int v);
    bool Landscape() const { return mDocument->Landscape(); }
    void SetLandscape(bool v);
    TXPrintDocPaper Paper() const { return mDocument->Paper(); }
    void SetPaper(TXPrintDocPaper v);
    int PaperWidth() const { return mDocument->PaperWidth(); }
    void SetPaperWidth(int v);
    int PaperHeight() const { return mDocument->PaperHeight(); }
    void SetPaperHeight(int v);

    void SetOnBeginDoc(TXPrintDocEvent e);
    void SetOnEndDoc(TXPrintDocEvent e);
    void SetOnFooter(TXPrintDocEvent e);
    void SetOnHeader(TXPrintDocEvent e);
    void SetOnNewPage(TXPrintDocEvent e);
    void SetOnNewGroup(TXPrintDocOnNewGroupEvent e);

    TXPrintDocGroup& NewGroup(const std::string& name) { return mDocument->NewGroup(name); }
    void BeginDoc() { mDocument->BeginDoc(); }
    void PrintGroup(TXPrintDocGroup& group) { mDocument->PrintGroup(group); }
    void EndDoc() { mDocument->EndDoc(); }

    // Starts a fresh current document (zoom 1, same settings and handlers, no header or footer group)
    // and returns the previous one, which now belongs to the caller.
    std::unique_ptr<TXPrintDoc> NewDocument();

private:
    void Apply(TXPrintDoc& doc) const;

    std::unique_ptr<TXPrintDoc> mDocument;
    bool mAutoFits = true;
    int mTopMargin = 1000;
    int mBottomMargin = 1000;
    int mLeftMargin = 1000;
    TXPrintDocEvent mOnBeginDoc, mOnEndDoc, mOnFooter, mOnHeader, mOnNewPage;
    TXPrintDocOnNewGroupEvent mOnNewGroup;
};
