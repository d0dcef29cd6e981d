#pragma once
// The window "Contribute to statistics": the exact statistics message, the consent wording and the
// field help, then the result. A view over the model's statistics members (ContributeBinding);
// it holds no state of its own. Return presses Cancel, never "Count my numbers".
#include <QWidget>

#include "Harrowvellin/views/ContributeScreen.hpp"
#include "Harrowvellin/views/ViewKit.hpp"

class QPushButton;
class QVBoxLayout;

namespace hvl {

class ContributeBinding {
public:
    virtual ~ContributeBinding() = default;
    virtual ContributeScreen::Inputs inputs() const = 0;
    virtual void confirm() = 0;
    // Sets the statistics phase back to idle.
    virtual void dismiss() = 0;
};

class ContributeView : public QWidget {
    Q_OBJECT
public:
    explicit ContributeView(ContributeBinding& binding, QWidget* parent = nullptr);
    void refresh();
    const ContributeScreen::Model& screen() const { return model_; }

    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* closeButton() const { return close_; }
    ui::PlainLabel* messageBox() const { return message_; }

private:
    void dismiss();

    ContributeBinding& binding_;
    ContributeScreen::Model model_;
    ui::Header* header_;
    QWidget* spinner_;
    QWidget* ready_;
    ui::PlainLabel* message_;
    ui::PlainLabel* consent_;
    QVBoxLayout* help_;
    std::size_t helpRows_ = 0;
    QPushButton* cancel_;
    QPushButton* send_;
    QWidget* closeRow_;
    QPushButton* close_;
};

}  // namespace hvl
