#pragma once
// The round trip of an edit whose result takes long to compute: the job
// runs on the thread pool with the context's progress display, then, from
// the GUI thread's event loop and only while the document lives, push
// pushes the command that applies the result. What the job throws stays
// on its thread: logged after failure, and nothing is pushed. Only the
// Tools menu's alignments go this way still; the tools run theirs with the
// job runner.
#include <functional>

#include <QFuture>
#include <QString>

class WorkspaceDocument;

namespace CommandSupport {

QFuture<void> computeThenPush(WorkspaceDocument& document, const QString& progressText, const char* failure,
                              std::function<void()> job, std::function<void(WorkspaceDocument&)> push);

} // namespace CommandSupport
