#pragma once
#include <QObject>
#include <QStringList>

// The one application controller: boots the program in a fixed order and owns
// every manager, window controller and worker for the life of the process.
class SkyloomController : public QObject
{
    Q_OBJECT
public:
    explicit SkyloomController(QObject* parent = nullptr);
    ~SkyloomController() override;

    // Runs the start-up sequence. Returns false when the program must exit.
    bool start(const QStringList& arguments);
};
