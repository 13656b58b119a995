#pragma once

#include <QUndoCommand>
#include <functional>

// One undoable change of the custom tags (a tag added, removed or moved, a
// field or an attribute edited), as a pair of actions: the first redo does
// what was done, undo takes it back.
class TagEditCommand : public QUndoCommand {
public:
    using Action = std::function<void()>;
    TagEditCommand(const QString& text, Action redo, Action undo, QUndoCommand* parent = nullptr);

    void redo() override { m_redo(); }
    void undo() override { m_undo(); }

private:
    Action m_redo;
    Action m_undo;
};
