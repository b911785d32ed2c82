/*
 * Shows one page of an owned TXPrintDoc in a paint box inside a scroll area. The paint box's
 * OnPaintBuffer renders page EPage-1 at 96 dpi. A change of size sets the document's zoom and
 * resizes the paint box, and that resize rebuilds the image. A change of page only rebuilds the
 * image. Printing and PDF export hand the document to a QPrinter or QPdfWriter, then set the
 * screen zoom again and redraw. Buttons and shortcut keys run their handlers through Guarded,
 * except Fechar.
 */
#include "printing/UFXPrintDocPreview.h"

#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "printing/UXPaintBox.h"
#include "printing/UXPrintDoc.h"
#include "shell/UFXMain.h"
#include "shell/UXFrameClasses.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace {

// The size limits in percent. ESize's range, SetSize and ApplySize all use the same bounds.
constexpr int kMinSize = 25;
constexpr int kMaxSize = 200;
// The resolution of the on-screen page. ApplySize uses it to turn paper size into pixels, and it
// matches the 96 dpi the paint box gives its image.
constexpr double kScreenDpi = 96.0;

// Runs a UI entry point; an exception ends as an error message, never in the event loop.
} // namespace

TFXPrintDocPreview::TFXPrintDocPreview(QWidget* container) : TFXFrame(container) {
    // The frame's caption ("Relatório") is its window title.
    setWindowTitle(QStringLiteral("Relatório"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout();
    bar->addWidget(new QLabel(QStringLiteral("Página"), this));
    EPage = new QSpinBox(this);
    EPage->setObjectName("EPage");
    bar->addWidget(EPage);
    LTotalPages = new QLabel(QStringLiteral("/0"), this);
    LTotalPages->setObjectName("LTotalPages");
    bar->addWidget(LTotalPages);
    bar->addSpacing(16);
    bar->addWidget(new QLabel(QStringLiteral("Tamanho"), this));
    ESize = new QSpinBox(this);
    ESize->setObjectName("ESize");
    ESize->setRange(kMinSize, kMaxSize);
    // The 25 % step matches the Ctrl+Plus and Ctrl+Minus shortcuts below.
    ESize->setSingleStep(25);
    ESize->setValue(100);
    bar->addWidget(ESize);
    bar->addWidget(new QLabel(QStringLiteral("%"), this));
    bar->addStretch(1);
    BImprimir = new QPushButton(QStringLiteral("Imprimir"), this);
    BSalvarPdf = new QPushButton(QStringLiteral("Salvar PDF"), this);
    BFechar = new QPushButton(QStringLiteral("Fechar"), this);
    bar->addWidget(BImprimir);
    bar->addWidget(BSalvarPdf);
    bar->addWidget(BFechar);
    layout->addLayout(bar);

    SB = new QScrollArea(this);
    SB->setObjectName("SB");
    SB->setAlignment(Qt::AlignCenter);
    SB->setBackgroundRole(QPalette::Dark);
    SB->setFocusPolicy(Qt::StrongFocus);
    PB = new TXPaintBox();
    PB->setObjectName("PB");
    // This runs on every Rebuild. It first clears the image to white, so a preview without a
    // document or without pages shows a blank sheet. Lines are drawn without antialiasing, and
    // text with it.
    PB->OnPaintBuffer = [this](TXPaintBox& box) {
        box.Buffer().fill(Qt::white);
        if (mDocument && PageTotal() > 0) {
            QPainter painter(&box.Buffer());
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setRenderHint(QPainter::TextAntialiasing, true);
            mDocument->RenderPage(EPage->value() - 1, painter, kScreenDpi, kScreenDpi);
        }
    };
    SB->setWidget(PB);
    layout->addWidget(SB, 1);
    // With no document yet, UpdatePages sets the page field to 0 and disables it. ApplySize then
    // sizes the box for the A4 default.
    UpdatePages();
    ApplySize();

    // A page change keeps the box size, so it only redraws.
    connect(EPage, &QSpinBox::valueChanged, this, [this](int) { Guarded([this] { DrawPage(); }); });
    connect(ESize, &QSpinBox::valueChanged, this, [this](int) { Guarded([this] { ApplySize(); }); });
    connect(BImprimir, &QPushButton::clicked, this, [this] { Guarded([this] { Print(); }); });
    connect(BSalvarPdf, &QPushButton::clicked, this, [this] { Guarded([this] { SavePdf(); }); });
    // Closing does not go through Guarded.
    connect(BFechar, &QPushButton::clicked, this, [this] { Close(0, false); });

    auto addKeys = [this](const QList<QKeySequence>& keys, auto handler) {
        auto* action = new QAction(this);
        action->setShortcuts(keys);
        // The keys act only while focus is inside this frame, so the page keys of other open
        // screens don't fire here.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, [handler] { Guarded(handler); });
        addAction(action);
    };
    // SetPage clamps, so PageDown on the last page and PageUp on page 1 leave the page unchanged.
    addKeys({QKeySequence(Qt::Key_PageDown)}, [this] { SetPage(EPage->value() + 1); });
    addKeys({QKeySequence(Qt::Key_PageUp)}, [this] { SetPage(EPage->value() - 1); });
    addKeys({QKeySequence(Qt::Key_Home)}, [this] { SetPage(1); });
    addKeys({QKeySequence(Qt::Key_End)}, [this] { SetPage(PageTotal()); });
    addKeys({QKeySequence(Qt::CTRL | Qt::Key_P)}, [this] { Print(); });
    // Ctrl+Plus and Ctrl+Equal both zoom in by one step. SetSize stops at 200.
    addKeys({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
            [this] { SetSize(ESize->value() + 25); });
    addKeys({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { SetSize(ESize->value() - 25); });
    // The scroll area takes focus so that it, not the spin boxes, gets the arrow keys.
    SB->setFocus();
    AllowEdit();
}

TFXPrintDocPreview::~TFXPrintDocPreview() = default;

int TFXPrintDocPreview::PageTotal() const {
    return mDocument ? mDocument->PageCount() : 0;
}

void TFXPrintDocPreview::UpdatePages() {
    const int total = PageTotal();
    // Blocking the signals keeps setRange and setValue from firing DrawPage. The caller redraws
    // once, through ApplySize.
    const QSignalBlocker block(EPage);
    // Without pages the field shows 0 and nothing can be chosen.
    EPage->setRange(total > 0 ? 1 : 0, total);
    EPage->setValue(total > 0 ? 1 : 0);
    EPage->setEnabled(total > 0);
    LTotalPages->setText(QStringLiteral("/%1").arg(total));
    // Print and PDF export are only offered when there is at least one page.
    BImprimir->setEnabled(total > 0);
    BSalvarPdf->setEnabled(total > 0);
}

void TFXPrintDocPreview::SetDocument(std::unique_ptr<TXPrintDoc> document) {
    mDocument = std::move(document);
    // UpdatePages first resets the page to 1, so the redraw in ApplySize shows the first page.
    UpdatePages();
    ApplySize();
}

void TFXPrintDocPreview::SetSize(int percent) {
    // valueChanged fires only when the shown value changes. If percent was out of range, the value
    // shown now differs from it, and ApplySize runs explicitly. This covers a request of 225 while
    // 200 is already shown, where no signal comes.
    ESize->setValue(std::clamp(percent, kMinSize, kMaxSize)); // valueChanged applies it
    if (ESize->value() != percent)
        ApplySize();
}

void TFXPrintDocPreview::SetPage(int page) {
    // Without pages this does nothing. Otherwise the page stays within 1..PageTotal().
    if (PageTotal() > 0)
        EPage->setValue(std::clamp(page, 1, PageTotal()));
}

void TFXPrintDocPreview::ApplySize() {
    const int percent = std::clamp(ESize->value(), kMinSize, kMaxSize);
    const double zoom = percent / 100.0;
    // Paper sizes are in hundredths of a millimetre, so dividing by 2540 gives inches. A4 at 100
    // %: 21000/2540*96 = 793.7, so 794 pixels wide, and 29700 gives 1122.5, so 1123 pixels high.
    int width = 21000, height = 29700;
    if (mDocument) {
        mDocument->SetZoom(zoom);
        width = mDocument->PaperWidth();
        height = mDocument->PaperHeight();
    }
    const QSize size(static_cast<int>(std::lround(width / 2540.0 * kScreenDpi * zoom)),
                     static_cast<int>(std::lround(height / 2540.0 * kScreenDpi * zoom)));
    // A new fixed size sends a resize event, and the paint box's resize handler rebuilds. When the
    // size is unchanged no such event comes, so the page is redrawn directly.
    if (PB->size() != size)
        PB->setFixedSize(size); // the resize draws
    else
        DrawPage();
}

void TFXPrintDocPreview::DrawPage() {
    // Rebuild runs OnPaintBuffer again and schedules a repaint.
    PB->Rebuild();
}

bool TFXPrintDocPreview::ChoosePrinter(QPrinter& printer) {
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    return dialog.exec() == QDialog::Accepted;
}

void TFXPrintDocPreview::Print() {
    if (PageTotal() == 0)
        return;
    // Full-page mode puts coordinates at the paper's edge. This matches the zero margins of the
    // document's PageLayout.
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageLayout(mDocument->PageLayout());
    printer.setDocName(QStringLiteral("Relatório"));
    if (!ChoosePrinter(printer))
        return;
    // False means the document could not start or finish painting on the printer.
    if (!PrintTo(printer))
        ShowError(Utf8ToCp1252("Não foi possível imprimir o relatório."));
}

bool TFXPrintDocPreview::PrintTo(QPrinter& printer) {
    // No pages counts as success: there is nothing to print.
    if (PageTotal() == 0)
        return true;
    printer.setFullPage(true);
    const bool done = mDocument->PrintTo(printer);
    // After printing, the screen zoom is set again from ESize and the page redrawn.
    mDocument->SetZoom(ESize->value() / 100.0);
    DrawPage();
    return done;
}

void TFXPrintDocPreview::SavePdf() {
    if (PageTotal() == 0)
        return;
    std::string path = SaveFileDialog("Salvar PDF", "Arquivo PDF (*.pdf)|*.pdf");
    if (path.empty())
        return;
    // Adds ".pdf" unless the last four characters compare equal to it through SameText. A path
    // shorter than four characters is compared as empty, so it always gets the extension: "rel"
    // becomes "rel.pdf".
    if (!SameText(path.size() >= 4 ? std::string_view(path).substr(path.size() - 4) : "", ".pdf"))
        path += ".pdf";
    if (!SavePdfTo(path))
        ShowError(Utf8ToCp1252("Erro ao criar o arquivo PDF."));
}

bool TFXPrintDocPreview::SavePdfTo(const std::string& path) {
    if (!mDocument)
        return false;
    bool done;
    {
        QPdfWriter writer(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
        writer.setTitle(QStringLiteral("Relatório"));
        writer.setCreator(QStringLiteral("Sarvolentis"));
        done = mDocument->PrintTo(writer);
    }
    mDocument->SetZoom(ESize->value() / 100.0);
    return done;
}

TFXPrintDocPreview* ShowPrintDocPreview(std::unique_ptr<TXPrintDoc> document, TFXFrame* caller) {
    // The frame class is built once and lets OpenFrame create the preview inside the main window's
    // container.
    static const TXFrameClass kClass{"TFXPrintDocPreview", fkOther,
                                     [](QWidget* container) { return new TFXPrintDocPreview(container); }};
    auto* preview = static_cast<TFXPrintDocPreview*>(OpenFrame(kClass, caller));
    // With no frame from OpenFrame, the preview gets a top-level window of its own, deleted when
    // closed, and is marked as owning that container.
    if (!preview) {
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QStringLiteral("Relatório"));
        preview = new TFXPrintDocPreview(window);
        preview->SetOwnsContainer(true);
        window->resize(900, 700);
        window->show();
    }
    // The document is set after the window exists, so the first page is sized and drawn at the
    // current size.
    preview->SetDocument(std::move(document));
    return preview;
}
