/*
 * Keeps the current print document together with a copy of its margins, AutoFits and event
 * handlers. Each setter writes both the copy and the current document, while paper, orientation
 * and size are read back from the current document. NewDocument builds a fresh document, gives it
 * those settings through Apply, and swaps it in, handing the previous document to the caller.
 * Groups, fonts and pages are not carried over.
 */
#include "printing/UXPrintDocFactory.h"

TXPrintDocFactory::TXPrintDocFactory() : mDocument(std::make_unique<TXPrintDoc>()) {}

TXPrintDocFactory::~TXPrintDocFactory() = default;

void TXPrintDocFactory::SetAutoFits(bool v) {
    mAutoFits = v;
    mDocument->AutoFits = v;
}

void TXPrintDocFactory::SetTopMargin(int v) {
    mTopMargin = v;
    mDocument->TopMargin = v;
}

void TXPrintDocFactory::SetBottomMargin(int v) {
    mBottomMargin = v;
    mDocument->BottomMargin = v;
}

void TXPrintDocFactory::SetLeftMargin(int v) {
    mLeftMargin = v;
    mDocument->LeftMargin = v;
}

void TXPrintDocFactory::SetLandscape(bool v) {
    mDocument->SetLandscape(v);
}

void TXPrintDocFactory::SetPaper(TXPrintDocPaper v) {
    mDocument->SetPaper(v);
}

void TXPrintDocFactory::SetPaperWidth(int v) {
    mDocument->SetPaperWidth(v);
}

void TXPrintDocFactory::SetPaperHeight(int v) {
    mDocument->SetPaperHeight(v);
}

// The stored copy outlives the move, so every later document gets the same handler.
void TXPrintDocFactory::SetOnBeginDoc(TXPrintDocEvent e) {
    mOnBeginDoc = e;
    mDocument->OnBeginDoc = std::move(e);
}

void TXPrintDocFactory::SetOnEndDoc(TXPrintDocEvent e) {
    mOnEndDoc = e;
    mDocument->OnEndDoc = std::move(e);
}

void TXPrintDocFactory::SetOnFooter(TXPrintDocEvent e) {
    mOnFooter = e;
    mDocument->OnFooter = std::move(e);
}

void TXPrintDocFactory::SetOnHeader(TXPrintDocEvent e) {
    mOnHeader = e;
    mDocument->OnHeader = std::move(e);
}

void TXPrintDocFactory::SetOnNewPage(TXPrintDocEvent e) {
    mOnNewPage = e;
    mDocument->OnNewPage = std::move(e);
}

void TXPrintDocFactory::SetOnNewGroup(TXPrintDocOnNewGroupEvent e) {
    mOnNewGroup = e;
    mDocument->OnNewGroup = std::move(e);
}

void TXPrintDocFactory::Apply(TXPrintDoc& doc) const {
    doc.AutoFits = mAutoFits;
    doc.TopMargin = mTopMargin;
    doc.BottomMargin = mBottomMargin;
    doc.LeftMargin = mLeftMargin;
    // Paper first: a custom size is then taken as it stands, already in its orientation.
    doc.SetPaper(mDocument->Paper());
    doc.SetLandscape(mDocument->Landscape());
    doc.SetPaperWidth(mDocument->PaperWidth());
    doc.SetPaperHeight(mDocument->PaperHeight());
    doc.OnBeginDoc = mOnBeginDoc;
    doc.OnEndDoc = mOnEndDoc;
    doc.OnFooter = mOnFooter;
    doc.OnHeader = mOnHeader;
    doc.OnNewPage = mOnNewPage;
    doc.OnNewGroup = mOnNewGroup;
}

std::unique_ptr<TXPrintDoc> TXPrintDocFactory::NewDocument() {
    auto fresh = std::make_unique<TXPrintDoc>();
    Apply(*fresh);
    // Apply does not set zoom, so the fresh document is set to 1 here.
    fresh->SetZoom(1);
    // After the swap, Document(), NewGroup and the other calls work on the fresh document. Groups
    // obtained earlier belong to the returned one.
    std::swap(fresh, mDocument);
    return fresh;
}
