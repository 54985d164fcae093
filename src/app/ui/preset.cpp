/*
 * Builds the preset side panel and its rows. Preset::refresh compares the model's preset list with
 * shown_, a snapshot of each id and its durations. Only on a difference does it discard the rows
 * and create one PresetRow per index. Every refresh then passes the model to each row, so
 * selection and the delete buttons follow it. A row keeps only its index into vm.presets, so it
 * reads the preset again on each click and checks the index against the current list.
 */
#include "app/ui/preset.h"

#include "app/timer/event_timer_viewmdl.h"
#include "app/ui/icons.h"
#include "app/ui/ui_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace cuewise {

PresetRow::PresetRow(EventTimerViewMdl &vm, int index, QWidget *parent)
    : QWidget(parent)
    , vm_(vm)
    , index_(index)
{
    setObjectName(QString("presetRow%1").arg(index));
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 0, 0);
    text_ = new QLabel(this);
    text_->setObjectName(QString("presetText%1").arg(index));
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // An index outside the list leaves the label empty rather than reading out of range.
    if (std::size_t(index) < vm.presets.size())
        text_->setText(QString::fromStdString(vm.presets[std::size_t(index)].transToString()));
    row->addWidget(text_);
    row->addStretch();
    delete_ = new QToolButton(this);
    delete_->setObjectName(QString("presetDelete%1").arg(index));
    delete_->setText(QString::fromUtf8("\u00d7"));
    delete_->setAutoRaise(true);
    delete_->setFocusPolicy(Qt::NoFocus);
    delete_->setStyleSheet("QToolButton { color: #E91E63; font-size: 20px; border: none; }");
    row->addWidget(delete_);
    QObject::connect(delete_, &QToolButton::clicked, this, [this] {
        // Entry and deletion never mix: while either runs, "×" does nothing.
        if (vm_.isUpdate || std::size_t(index_) >= vm_.presets.size())
            return;
        // A copy, so what is handed on below does not depend on the list staying the same through
        // notifyListeners.
        const auto preset = vm_.presets.at(std::size_t(index_));
        // The mode flags are set before the preset is passed on, because setPresetDuration only
        // remembers it once delete mode is on.
        vm_.setIsUpdate(true);
        vm_.isDelete = true;
        vm_.notifyListeners();
        vm_.setPresetDuration(preset); // in delete mode this only remembers it
    });
}

void PresetRow::refresh(const EventTimerViewMdl &vm)
{
    delete_->setEnabled(!vm.isUpdate);
    // The selected row gets a highlight background; every other row is plain white.
    const bool selected = vm.selectedIndex == index_;
    ui::setRole(this, QPalette::Window,
                selected ? QColor::fromRgba(0xFFFFFF00) : QColor(Qt::white));
}

void PresetRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Counts as a tap only for the left button released inside the row, so a press dragged off the
    // row applies nothing.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // A row can outlive a shrink of the list until the next refresh replaces it, so the index is
    // checked again.
    if (std::size_t(index_) >= vm_.presets.size())
        return;
    const auto preset = vm_.presets[std::size_t(index_)];
    // Applies the preset first, then marks this index as selected. Both changes go through the
    // model, which drives the next refresh.
    vm_.setPresetDuration(preset);
    vm_.setSelected(index_);
}

Preset::Preset(EventTimerViewMdl &vm, QWidget *parent)
    : QWidget(parent)
    , vm_(vm)
{
    setObjectName("presetPanel");
    setAutoFillBackground(true);
    ui::setRole(this, QPalette::Window, Qt::white);
    ui::setRole(this, QPalette::WindowText, Qt::black);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *top = new QHBoxLayout;
    auto *close = new QToolButton(this);
    close->setObjectName("presetsClose");
    close->setIcon(drawnIcon(IconKind::chevronRight));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    // Toggles the same flag as the top bar's preset button, so either control closes the panel.
    QObject::connect(close, &QToolButton::clicked, this, [this] { vm_.changPresetsOpen(); });
    add_ = new QToolButton(this);
    add_->setObjectName("presetAdd");
    add_->setIcon(drawnIcon(IconKind::plus));
    add_->setAutoRaise(true);
    add_->setFocusPolicy(Qt::NoFocus);
    // Started here; the limit notice may keep it open until the user closes it.
    QObject::connect(add_, &QToolButton::clicked, this, [this] { vm_.addPresetButton(); });
    top->addWidget(close);
    top->addStretch();
    top->addWidget(add_);
    col->addLayout(top);

    title_ = new QLabel(this);
    title_->setObjectName("presetsTitle");
    title_->setContentsMargins(8, 0, 8, 8);
    col->addWidget(title_);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName("presetsList");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    list_ = new QVBoxLayout(content);
    list_->setContentsMargins(0, 8, 0, 0);
    list_->setSpacing(8);
    list_->addStretch();
    scroll->setWidget(content);
    col->addWidget(scroll, 1);
}

void Preset::refresh(const EventTimerViewMdl &vm)
{
    // The add button shows only while the panel is open, and canAddPreset decides whether it is
    // usable. The tooltip is chosen separately, by whether the clock runs.
    ui::setShown(add_, vm.isPresetsOpen);
    add_->setEnabled(vm.canAddPreset());
    // Made once: the panel refreshes on every tick while it is open.
    static const QString whyNot = QStringLiteral("Stop the clock to add a preset");
    static const QString add = QStringLiteral("Add a preset");
    const QString &tip = vm.clock.isRunning() ? whyNot : add;
    // The tip is set only when it changes, so ticks leave the tooltip alone.
    if (add_->toolTip() != tip)
        add_->setToolTip(tip);
    // shownCount_ starts at -1, so the title is written on the first refresh, e.g. "Preset(0)" for
    // an empty list.
    if (int(vm.presets.size()) != shownCount_) {
        shownCount_ = int(vm.presets.size());
        title_->setText(QString("Preset(%1)").arg(shownCount_));
    }

    // A preset without an id is compared using the same default that value_or gives when shown_ is
    // filled below. Passing both ranges to std::equal also reports a difference when the lengths
    // differ.
    static const std::string noId;
    const bool same =
        std::equal(vm.presets.begin(), vm.presets.end(), shown_.begin(), shown_.end(),
                   [](const PresetDuration &p, const auto &row) {
                       return (p.id ? *p.id : noId) == row.first && p.durations == row.second;
                   });
    if (!same) {
        // Rows may be in the middle of their own click handler: hide now, delete later.
        for (PresetRow *row : rows_) {
            row->hide();
            row->deleteLater();
        }
        rows_.clear();
        for (std::size_t i = 0; i < vm.presets.size(); ++i) {
            // Each row is parented to the list's content widget and inserted at its own index,
            // before the trailing stretch, so rows stay packed at the top.
            auto *row = new PresetRow(vm_, int(i), list_->parentWidget());
            list_->insertWidget(int(i), row);
            rows_.push_back(row);
        }
        shown_.clear();
        for (const auto &p : vm.presets)
            shown_.emplace_back(p.id.value_or(""), p.durations);
    }
    // Runs on every refresh, even when the rows were kept, so the delete buttons and the highlight
    // follow the mode and selection.
    for (PresetRow *row : rows_)
        row->refresh(vm);
}

} // namespace cuewise
