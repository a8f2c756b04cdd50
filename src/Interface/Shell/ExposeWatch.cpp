/*
 * Listens on a second X connection for a window's expose and map events and calls back at most
 * once per batch read by the event loop.
 */
#include "Interface/Shell/ExposeWatch.h"

#include <cstdint>
#include <cstdlib>

#include <QSocketNotifier>

#include <xcb/xcb.h>

ExposeWatch::ExposeWatch(unsigned long window, std::function<void()> exposed, QObject* parent)
    : QObject(parent), mExposed(std::move(exposed))
{
    mConnection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, so it is kept and the destructor
    // releases it.
    if (xcb_connection_has_error(mConnection))
        return;
    const std::uint32_t mask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(mConnection, static_cast<xcb_window_t>(window), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(mConnection);
    mNotifier = new QSocketNotifier(xcb_get_file_descriptor(mConnection), QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &ExposeWatch::readEvents);
}

ExposeWatch::~ExposeWatch()
{
    delete mNotifier;
    if (mConnection)
        xcb_disconnect(mConnection);
}

void ExposeWatch::readEvents()
{
    bool exposed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(mConnection)) {
        switch (event->response_type & ~0x80) {
        case XCB_EXPOSE:
            // The count is the number of exposes still to follow: a run of 2, 1, 0 reports only at
            // 0.
            exposed = exposed || reinterpret_cast<xcb_expose_event_t*>(event)->count == 0;
            break;
        case XCB_MAP_NOTIFY:
            exposed = true;
            break;
        default: // errors and the other structure events
            break;
        }
        std::free(event);
    }
    // A broken connection can keep its descriptor readable, and the notifier would then fire
    // without end.
    if (xcb_connection_has_error(mConnection)) {
        mNotifier->setEnabled(false);
        return;
    }
    if (exposed && mExposed)
        mExposed();
}
