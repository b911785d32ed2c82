/*
 * Lets the user draw a template model on its plate. The controls (format, size, collection order,
 * marking tool, control text) and mouse or key input on the plate view all edit mDesign. Every
 * change ends in Refresh, which redraws the wells, legend, counts and format entry from mDesign.
 * mSyncing keeps widget signals from feeding back while code sets widget values. A well press
 * starts a band that a drag stretches and a release marks, while a press on a row or column name
 * marks at once. Accept writes mDesign to FileName, hands it to OnDesigned, removes it, and closes
 * with 1 only when the file was taken.
 */
#include "genotyping/UFModGabaritoDesign.h"

#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "genotyping/UFGenoWidgets.h"
#include "genotyping/plates/UXPlateView.h"

#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace {

// The captions below are UTF-8 text with accented letters, so every one goes through this.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

struct TFormat {
    const char* Caption;
    int Rows, Columns;
};
const TFormat kFormats[] = {{"96 poços (8 × 12)", 8, 12}, {"384 poços (16 × 24)", 16, 24}};
// Equals the number of kFormats entries, which makes it also the combo index of "Outro", added
// right after them.
const int kOtherFormat = 2;

// A framed, right-aligned label that shows one count; Refresh sets its number.
QLabel* Count(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameShape(QFrame::StyledPanel);
    l->setMinimumWidth(50);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

TFModGabaritoDesign::TFModGabaritoDesign(QWidget* container) : TFXFrame(container) {
    setObjectName(QStringLiteral("FModGabaritoDesign"));
    setWindowTitle(Q("Desenhar Modelo de Gabarito"));

    auto* layout = new QVBoxLayout(this);

    // The plate and how it is collected.
    auto* top = new QHBoxLayout;
    mFormato = new QComboBox(this);
    mFormato->setObjectName(QStringLiteral("CBFormato"));
    // Combo indices follow kFormats, so FormatChosen and Refresh can use the same index into it.
    for (const TFormat& f : kFormats)
        mFormato->addItem(Q(f.Caption));
    mFormato->addItem(Q("Outro"));
    mLinhas = new QSpinBox(this);
    mLinhas->setObjectName(QStringLiteral("ELinhas"));
    // Sizes stay within 1 and the design's maximum, so MoveCurrent and Refresh never see a
    // zero-sized plate.
    mLinhas->setRange(1, TXModGabaritoDesign::kMaxRows);
    mColunas = new QSpinBox(this);
    mColunas->setObjectName(QStringLiteral("EColunas"));
    mColunas->setRange(1, TXModGabaritoDesign::kMaxColumns);
    // A size is taken when typed in whole: "16" must not pass through a plate of one row.
    mLinhas->setKeyboardTracking(false);
    mColunas->setKeyboardTracking(false);
    mOrdem = new QComboBox(this);
    mOrdem->setObjectName(QStringLiteral("CBOrdem"));
    // Index 0 means by columns and 1 by rows; the order lambda and SetDesign map them the same
    // way.
    mOrdem->addItem(Q("Pelas colunas (A1, B1, C1 ...)"));
    mOrdem->addItem(Q("Pelas linhas (A1, A2, A3 ...)"));
    top->addWidget(new QLabel(Q("Formato"), this));
    top->addWidget(mFormato);
    top->addWidget(new QLabel(Q("Linhas"), this));
    top->addWidget(mLinhas);
    top->addWidget(new QLabel(Q("Colunas"), this));
    top->addWidget(mColunas);
    top->addSpacing(12);
    top->addWidget(new QLabel(Q("Ordem de Coleta"), this));
    top->addWidget(mOrdem);
    top->addStretch(1);
    layout->addLayout(top);

    // What a click, a drag or a row or column name marks.
    auto* marking = new QGroupBox(Q(" Marcar "), this);
    auto* ml = new QHBoxLayout(marking);
    mTools = new QButtonGroup(this);
    const std::pair<TXDesignKind, const char*> tools[] = {
        {dkTreatment, "&Tratamento (T)"}, {dkControl, "C&ontrole (C)"}, {dkUnused, "&Não usado"}};
    for (const auto& [kind, caption] : tools) {
        auto* b = new QRadioButton(Q(caption), marking);
        // Each button id is the kind value itself, so Tool() casts checkedId back and button(kind)
        // finds it.
        mTools->addButton(b, kind);
        ml->addWidget(b);
    }
    // With one button checked from the start, Tool() always returns one of the three kinds.
    mTools->button(dkTreatment)->setChecked(true);
    mControle = new QLineEdit(marking);
    mControle->setObjectName(QStringLiteral("EControle"));
    UpperCaseEntry(mControle, 5);
    mControle->setMaximumWidth(80);
    ml->addSpacing(12);
    ml->addWidget(new QLabel(Q("Texto do Controle"), marking));
    ml->addWidget(mControle);
    ml->addStretch(1);
    layout->addWidget(marking);

    mView = new TXPlateView(this);
    mView->setObjectName(QStringLiteral("DesignView"));
    mView->SetInteractive(true);
    // Plate keys go through eventFilter before the view handles them.
    mView->installEventFilter(this);
    layout->addWidget(mView, 1);

    auto* hint = new QLabel(Q("Clique ou arraste sobre os poços; clique no nome de uma linha ou coluna para "
                              "marcá-la inteira. Setas movem, Espaço marca ou desmarca Tratamento, C marca "
                              "Controle, Enter confirma."),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* bottom = new QHBoxLayout;
    mPocoUtil = Count(this, "LPocoUtil");
    mPocoControle = Count(this, "LPocoControle");
    mNaoUsado = Count(this, "LNaoUsado");
    bottom->addWidget(new QLabel(Q("Poços Uteis"), this));
    bottom->addWidget(mPocoUtil);
    bottom->addWidget(new QLabel(Q("Poços de Controle"), this));
    bottom->addWidget(mPocoControle);
    bottom->addWidget(new QLabel(Q("Não usados"), this));
    bottom->addWidget(mNaoUsado);
    bottom->addStretch(1);
    mConfirma = new QPushButton(Q("Confirma"), this);
    mConfirma->setObjectName(QStringLiteral("BConfirma"));
    mCancela = new QPushButton(Q("Cancela"), this);
    mCancela->setObjectName(QStringLiteral("BCancela"));
    bottom->addWidget(mConfirma);
    bottom->addWidget(mCancela);
    layout->addLayout(bottom);

    // activated comes only from the user, so Refresh choosing an entry does not reformat the
    // plate.
    connect(mFormato, &QComboBox::activated, this, [this](int i) { Guarded([&] { FormatChosen(i); }); });
    // valueChanged also fires on setValue; SizeChanged drops those while mSyncing is set.
    connect(mLinhas, &QSpinBox::valueChanged, this, [this] { Guarded([&] { SizeChanged(); }); });
    connect(mColunas, &QSpinBox::valueChanged, this, [this] { Guarded([&] { SizeChanged(); }); });
    // This handler does not check mSyncing, so it also runs when SetDesign sets the order.
    connect(mOrdem, &QComboBox::currentIndexChanged, this, [this](int i) {
        Guarded([&] {
            mDesign.SetOrder(i == 1 ? doRows : doColumns);
            Refresh();
        });
    });
    connect(mView, &TXPlateView::wellPressed, this,
            [this](int r, int c) { Guarded([&] { Pressed(r, c); }); });
    connect(mView, &TXPlateView::wellDragged, this,
            [this](int r, int c) { Guarded([&] { Dragged(r, c); }); });
    connect(mView, &TXPlateView::wellReleased, this,
            [this](int r, int c) { Guarded([&] { Released(r, c); }); });
    // Accept guards itself.
    connect(mConfirma, &QPushButton::clicked, this, [this] { Accept(); });
    connect(mCancela, &QPushButton::clicked, this, [this] { Guarded([&] { Close(0, false); }); });

    SetDesign(TXModGabaritoDesign());
    resize(sizeHint().expandedTo(QSize(780, 620)));
    // frames start waiting until their controls are built
    AllowEdit();
}

void TFModGabaritoDesign::SetDesign(const TXModGabaritoDesign& design) {
    // Assigned first so that the order handler, which runs inside setCurrentIndex, redraws a
    // design of the new size.
    mDesign = design;
    mSyncing = true;
    mLinhas->setValue(design.Rows());
    mColunas->setValue(design.Columns());
    mOrdem->setCurrentIndex(design.Order() == doRows ? 1 : 0);
    mSyncing = false;
    // setValue and setCurrentIndex may have touched the design: it is the given one again.
    mDesign = design;
    // Current well goes back to the first row and column, which exists for any size.
    mView->SetCurrent(1, 1);
    Refresh();
}

void TFModGabaritoDesign::SetTool(TXDesignKind kind) {
    mTools->button(kind)->setChecked(true);
}

TXDesignKind TFModGabaritoDesign::Tool() const {
    return static_cast<TXDesignKind>(mTools->checkedId());
}

QAbstractButton* TFModGabaritoDesign::ToolButton(TXDesignKind kind) const {
    return mTools->button(kind);
}

void TFModGabaritoDesign::FormatChosen(int index) {
    // "Outro" (2) and no selection (-1) leave the sizes for the user to type.
    if (index < 0 || index >= kOtherFormat)
        return;
    // Each setValue alone would reformat to a mixed size, e.g. 16 rows × 12 columns when going
    // from 96 to 384 wells; mSyncing skips both and one SizeChanged takes the full size.
    mSyncing = true;
    mLinhas->setValue(kFormats[index].Rows);
    mColunas->setValue(kFormats[index].Columns);
    mSyncing = false;
    SizeChanged();
}

void TFModGabaritoDesign::SizeChanged() {
    if (mSyncing)
        return;
    // SetFormat is called only when a size really differs, e.g. choosing 96 wells on an 8 × 12
    // design leaves the design untouched.
    if (mLinhas->value() != mDesign.Rows() || mColunas->value() != mDesign.Columns())
        mDesign.SetFormat(mLinhas->value(), mColunas->value());
    // Clamps the current well into the new size, e.g. 16,24 becomes 8,12 after shrinking to 8 ×
    // 12.
    MoveCurrent(0, 0);
    Refresh();
}

void TFModGabaritoDesign::Pressed(int row, int column) {
    // After a click the view has focus, so arrows and Space reach PlateKey.
    mView->setFocus(Qt::MouseFocusReason);
    const std::string info = FromQString(mControle->text());
    // Both above 0 is a well; nothing is marked before the release.
    if (row > 0 && column > 0) {
        mAnchorRow = mCornerRow = row;
        mAnchorColumn = mCornerColumn = column;
        mView->SetCurrent(row, column);
        mView->SetBand(row, column, row, column);
        return;
    }
    // A row or column name marks the whole of it at once.
    mAnchorRow = mAnchorColumn = 0;
    if (row > 0)
        mDesign.MarkRow(row, Tool(), info);
    else
        mDesign.MarkColumn(column, Tool(), info);
    Refresh();
}

void TFModGabaritoDesign::Dragged(int row, int column) {
    // Only a drag that began on a well stretches the band.
    if (mAnchorRow == 0)
        return;
    mCornerRow = row;
    mCornerColumn = column;
    mView->SetBand(mAnchorRow, mAnchorColumn, row, column);
}

void TFModGabaritoDesign::Released(int row, int column) {
    if (mAnchorRow == 0)
        return;
    // A release over a name (0) keeps the last corner reached by dragging.
    if (row > 0 && column > 0) {
        mCornerRow = row;
        mCornerColumn = column;
    }
    mView->ClearBand();
    // Marks the rectangle from anchor to corner with the current tool and control text.
    mDesign.Mark(mAnchorRow, mAnchorColumn, mCornerRow, mCornerColumn, Tool(),
                 FromQString(mControle->text()));
    mView->SetCurrent(mCornerRow, mCornerColumn);
    mAnchorRow = mAnchorColumn = 0;
    Refresh();
}

void TFModGabaritoDesign::MoveCurrent(int dRow, int dColumn) {
    // Keeps the current well inside 1..Rows and 1..Columns.
    const int row = std::clamp(mView->CurrentRow() + dRow, 1, mDesign.Rows());
    const int column = std::clamp(mView->CurrentColumn() + dColumn, 1, mDesign.Columns());
    mView->SetCurrent(row, column);
}

bool TFModGabaritoDesign::PlateKey(int key) {
    const int row = mView->CurrentRow(), column = mView->CurrentColumn();
    switch (key) {
    case Qt::Key_Up:
        MoveCurrent(-1, 0);
        return true;
    case Qt::Key_Down:
        MoveCurrent(1, 0);
        return true;
    case Qt::Key_Left:
        MoveCurrent(0, -1);
        return true;
    case Qt::Key_Right:
        MoveCurrent(0, 1);
        return true;
    case Qt::Key_Space:
        // The current well is checked against the design before it is changed.
        if (mDesign.Contains(row, column))
            mDesign.ToggleTreatment(row, column);
        Refresh();
        return true;
    case Qt::Key_C:
        if (mDesign.Contains(row, column))
            mDesign.Mark(row, column, dkControl, FromQString(mControle->text()));
        Refresh();
        return true;
    default:
        // Other keys go on to the view.
        return false;
    }
}

bool TFModGabaritoDesign::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mView && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl and Alt combinations are left to the frame, so mnemonics such as Alt+T still pick a
        // tool.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return TFXFrame::eventFilter(watched, event);
        bool handled = false;
        Guarded([&] { handled = PlateKey(key->key()); });
        if (handled)
            return true;
    }
    return TFXFrame::eventFilter(watched, event);
}

void TFModGabaritoDesign::keyPressEvent(QKeyEvent* event) {
    // Enter in a size or the control text takes what was typed; anywhere else it confirms.
    QWidget* focus = focusWidget();
    // Focus in a spin box or line edit means the user is typing a value.
    const bool typing = qobject_cast<QAbstractSpinBox*>(focus) || qobject_cast<QLineEdit*>(focus);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // accepted either way: the window's default button would confirm too
        event->accept();
        if (!typing)
            Accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        Guarded([&] { Close(0, false); });
        return;
    }
    TFXFrame::keyPressEvent(event);
}

void TFModGabaritoDesign::Refresh() {
    // Unused wells get no entry; the others show their collection number, and controls add a
    // second line with their text or "C".
    std::vector<TXPlateWell> wells;
    for (int r = 1; r <= mDesign.Rows(); ++r)
        for (int c = 1; c <= mDesign.Columns(); ++c) {
            const TXDesignWell& w = mDesign.Well(r, c);
            if (w.Kind == dkUnused)
                continue;
            QString label = QString::number(w.SeqColeta);
            if (w.Kind == dkControl)
                label += QLatin1Char('\n') + (w.InfoControle.empty() ? Q("C") : ToQString(w.InfoControle));
            wells.push_back({r, c, w.Kind, label});
        }
    mView->SetPlate(mDesign.Rows(), mDesign.Columns(), std::move(wells));
    // The legend counts the wells of each kind as they are marked.
    std::vector<TXPlateView::TKindStyle> kinds = mView->Kinds();
    kinds[dkUnused].Caption = Q("Não usado (%1)").arg(mDesign.Unused());
    kinds[dkTreatment].Caption = Q("Tratamento - T (%1)").arg(mDesign.Treatments());
    kinds[dkControl].Caption = Q("Controle - C (%1)").arg(mDesign.Controls());
    mView->SetKinds(std::move(kinds));
    mPocoUtil->setText(QString::number(mDesign.Treatments()));
    mPocoControle->setText(QString::number(mDesign.Controls()));
    mNaoUsado->setText(QString::number(mDesign.Unused()));
    mSyncing = true;
    // Picks the entry that matches the size, e.g. 16 × 24 gives 1 and 10 × 10 gives "Outro".
    int format = kOtherFormat;
    for (int i = 0; i < kOtherFormat; ++i)
        if (kFormats[i].Rows == mDesign.Rows() && kFormats[i].Columns == mDesign.Columns())
            format = i;
    mFormato->setCurrentIndex(format);
    mSyncing = false;
}

void TFModGabaritoDesign::Accept() {
    Guarded([&] {
        // Without a file name or a callback, confirming does nothing.
        if (FileName.empty() || !OnDesigned)
            return;
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::remove(FileName, ec); // a file of an earlier, refused attempt
        // A failed write leaves the designer open as it was.
        if (!mDesign.WriteFile(FileName))
            return;
        const bool taken = OnDesigned(FileName);
        // The file is removed whether or not it was taken; after a refusal the user can change the
        // design and confirm again.
        fs::remove(FileName, ec);
        if (taken)
            Close(1, false);
    });
}
