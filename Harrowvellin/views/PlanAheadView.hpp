#pragma once
// The window "Plan ahead": one question at a time as option cards, the ladder that moves with the
// pick, then the summary of the answers. A view over the model's plan phase and its session
// (PlanBinding); its only own state is each card's hover flag.
#include <QAbstractButton>
#include <QWidget>
#include <optional>
#include <vector>

#include "Harrowvellin/views/LadderView.hpp"
#include "Harrowvellin/views/Palette.hpp"
#include "Harrowvellin/views/PlanScreen.hpp"
#include "Harrowvellin/views/ViewKit.hpp"

class QPushButton;
class QVBoxLayout;
class QLabel;

namespace hvl {

// What the plan window reads of the model and its session, and the moves it makes. Every move of
// the configurator drops its error and then refreshes the session.
class PlanBinding {
public:
    virtual ~PlanBinding() = default;
    virtual PlanScreen::Inputs inputs() const = 0;
    // The session's ladder and spec data; both null when there is no ladder.
    virtual const LadderData* ladder() const = 0;
    virtual const SpecData* spec() const = 0;
    virtual void select(const std::string& optionId) = 0;
    virtual void next() = 0;
    virtual void skip() = 0;
    virtual void back() = 0;
    virtual void edit(const std::string& questionId) = 0;
    // "See my size": hands the answers to the model (no session refresh).
    virtual void finish() = 0;
    // "Close" of the failed screen.
    virtual void close() = 0;
};

// The ladder drawing (420 points wide) over its what-if note.
class LadderWidget : public QWidget {
    Q_OBJECT
public:
    explicit LadderWidget(QWidget* parent = nullptr);
    void set(const Ladder::View& view);
    const Ladder::View& view() const { return view_; }

private:
    class Canvas;
    Canvas* canvas_;
    ui::PlainLabel* note_;
    Ladder::View view_;
};

// One answer as a card: a radio symbol, the label and its consequence.
class OptionCard : public QAbstractButton {
    Q_OBJECT
public:
    explicit OptionCard(QWidget* parent = nullptr);
    void set(const PlanScreen::Card& card);
    const PlanScreen::Card& card() const { return card_; }
    bool hover() const { return hover_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

private:
    PlanScreen::Card card_;
    bool hover_ = false;
    ui::PlainLabel* label_;
    ui::PlainLabel* consequence_;
};

class PlanAheadView : public QWidget {
    Q_OBJECT
public:
    explicit PlanAheadView(PlanBinding& binding, QWidget* parent = nullptr);
    void refresh();
    const PlanScreen::Model& screen() const { return model_; }

    const std::vector<OptionCard*>& cards() const { return cards_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* skipButton() const { return skip_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* finishButton() const { return finish_; }
    QPushButton* closeButton() const { return close_; }
    LadderWidget* ladder() const { return ladder_; }
    std::vector<QPushButton*> changeButtons() const { return changes_; }

private:
    PlanBinding& binding_;
    PlanScreen::Model model_;

    QWidget* status_;  // waiting and failed
    ui::PlainLabel* statusTitle_;
    ui::PlainLabel* statusMessage_;
    QWidget* statusSpinner_;
    QPushButton* close_;

    QWidget* screen_;  // question and summary
    ui::PlainLabel* progress_;
    ui::PlainLabel* title_;
    QVBoxLayout* cardsBox_;
    std::vector<OptionCard*> cards_;
    ui::PlainLabel* headline_;
    ui::PlainLabel* why_;
    LadderWidget* ladder_;
    QWidget* summary_;
    ui::PlainLabel* summaryTitle_;
    ui::PlainLabel* summaryEmpty_;
    QVBoxLayout* rowsBox_;
    std::vector<QPushButton*> changes_;
    ui::PlainLabel* skipped_;
    QPushButton* back_;
    QPushButton* skip_;
    QPushButton* next_;
    QPushButton* finish_;
};

}  // namespace hvl
