/*
 * Drives an undo stack with commands that add to an integer, so the integer shows which commands
 * are applied while a model lists the stack's states as rows. Row 0 is the state before the first
 * command, so n commands give n + 1 rows. The tests cover rows and jumps, the mark on the saved
 * state, and the removal of observers.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "Workspace/UndoHistoryModel.h"
#include "Workspace/UndoStack.h"

namespace {

// Adds its step to a shared value; commands of id 7 merge.
class StepCommand : public UndoCommand {
public:
    // Commands with the default id of -1 stay separate even when pushed in a row, as "Add 1" and
    // "Add 10" do below.
    StepCommand(int& value, int step, int id = -1)
        : UndoCommand(QString("Add %1").arg(step)), mValue(value), mStep(step), mId(id)
    {
    }
    void redo() override { mValue += mStep; }
    void undo() override { mValue -= mStep; }
    int id() const override { return mId; }
    bool mergeWith(const UndoCommand* other) override
    {
        // Only the step grows here, not mValue: the pushed command's own redo() adds its part.
        // After 2 and 3 merge, one undo() takes off 5.
        mStep += static_cast<const StepCommand*>(other)->mStep;
        setText(QString("Add %1").arg(mStep));
        return true;
    }

private:
    // Refers to the test's integer, which has to outlive the stack that holds the command.
    int& mValue;
    int mStep;
    int mId;
};

QStringList rows(const UndoHistoryModel& model)
{
    QStringList texts;
    for (int r = 0; r < model.rowCount(); ++r)
        texts << model.index(r).data().toString();
    return texts;
}

} // namespace

TEST(UndoHistory, RowsFollowPushUndoMergeAndJumps)
{
    int value = 0;
    UndoStack stack;
    UndoHistoryModel model(&stack);
    // Attached before the first push so that it checks the changes the model signals from then on.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setEmptyLabel("Begin");
    QSignalSpy current(&model, &UndoHistoryModel::currentRowChanged);

    stack.push(new StepCommand(value, 1));
    stack.push(new StepCommand(value, 2, 7));
    stack.push(new StepCommand(value, 3, 7)); // merges into "Add 2"
    EXPECT_EQ(value, 6);
    EXPECT_EQ(rows(model), QStringList({"Begin", "Add 1", "Add 5"}));
    EXPECT_EQ(model.currentRow(), 2);

    // Undoes 5 and then 1, going from 6 to 0.
    model.setCurrentRow(0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(model.currentRow(), 0);
    model.setCurrentRow(99); // clamped to the last state
    EXPECT_EQ(value, 6);

    stack.undo();
    stack.push(new StepCommand(value, 10)); // drops the undone "Add 5"
    EXPECT_EQ(value, 11);
    EXPECT_EQ(rows(model), QStringList({"Begin", "Add 1", "Add 10"}));
    EXPECT_EQ(current.takeLast().at(0).toInt(), 2);

    stack.clear();
    EXPECT_EQ(rows(model), QStringList({"Begin"}));
}

TEST(UndoHistory, TheCleanRowCarriesTheDecorationAndACleanTopTakesNoMerge)
{
    int value = 0;
    UndoStack stack;
    UndoHistoryModel model(&stack);
    model.setCleanDecoration(QString("clean"));
    EXPECT_EQ(model.index(0).data(Qt::DecorationRole).toString(), "clean");
    stack.push(new StepCommand(value, 1, 7));
    stack.setClean();
    stack.push(new StepCommand(value, 2, 7)); // the saved state stays a row of its own
    // The start, "Add 1" and "Add 2". Had they merged, there would be two rows and no way back to
    // the saved value of 1.
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_FALSE(model.index(0).data(Qt::DecorationRole).isValid());
    EXPECT_EQ(model.index(1).data(Qt::DecorationRole).toString(), "clean");
    stack.undo();
    EXPECT_TRUE(stack.isClean());
}

TEST(UndoHistory, AnObserverRemovedIsNotCalledAndTheModelOutlivesNoStackItWatched)
{
    int calls = 0, value = 0;
    UndoStack stack;
    const int token = stack.addObserver([&calls] { ++calls; });
    stack.push(new StepCommand(value, 1));
    stack.removeObserver(token);
    stack.undo();
    EXPECT_EQ(calls, 1);
    {
        UndoHistoryModel model(&stack);
    }
    stack.redo(); // the destroyed model left no observer behind
    EXPECT_EQ(value, 1);
}
