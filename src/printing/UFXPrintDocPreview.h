#pragma once
// The print preview screen ("Relatório"): one page of a document at 25-200 %, printing through the
// print dialog and saving as PDF. It owns the document it shows.

#include "shell/UFXFrame.h"

#include <memory>
#include <string>

class QLabel;
class QPrinter;
class QPushButton;
class QScrollArea;
class QSpinBox;
class TXPaintBox;
class TXPrintDoc;

class TFXPrintDocPreview : public TFXFrame {
    Q_OBJECT
public:
    explicit TFXPrintDocPreview(QWidget* container);
    ~TFXPrintDocPreview() override;

    // Takes the document over and shows its first page at the current size.
    void SetDocument(std::unique_ptr<TXPrintDoc> document);
    TXPrintDoc* Document() const { return mDocument.get(); }

    // Brought back into 25-200 (%).
    void SetSize(int percent);
    // Brought back into the document's pages.
    void SetPage(int page);
    // Renders the current page into the paint box.
    void DrawPage();
    // "Imprimir": the print dialog, then every page; nothing without pages.
    void Print();
    // Every page on printer in full-page mode with the document's paper and orientation.
    bool PrintTo(QPrinter& printer);
    // "Salvar PDF": asks for the file through the dialog service and writes it.
    void SavePdf();
    bool SavePdfTo(const std::string& path);

    QSpinBox* EPage = nullptr;
    QLabel* LTotalPages = nullptr;
    QSpinBox* ESize = nullptr;
    QPushButton* BImprimir = nullptr;
    QPushButton* BSalvarPdf = nullptr;
    QPushButton* BFechar = nullptr;
    QScrollArea* SB = nullptr;
    TXPaintBox* PB = nullptr;

protected:
    // Shows the print dialog for printer; false when cancelled. Tests replace it.
    virtual bool ChoosePrinter(QPrinter& printer);

private:
    void ApplySize();
    void UpdatePages();
    int PageTotal() const;

    std::unique_ptr<TXPrintDoc> mDocument;
};

// Opens a preview of document as a screen of the main window (or in a window of its own when there is
// none) and returns it.
TFXPrintDocPreview* ShowPrintDocPreview(std::unique_ptr<TXPrintDoc> document, TFXFrame* caller = nullptr);
