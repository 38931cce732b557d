/*
 * Passes every D-Bus method call and property read of the two MPRIS adaptors on to the
 * MprisService they were built with; the adaptors keep no state of their own beyond that pointer.
 * Each adaptor takes the service as its QObject parent, so Qt deletes it together with the
 * service.
 */
#include "ui/mpris_adaptors.h"

#include "ui/mpris.h"

namespace qlt {

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisRootAdaptor::identity() const { return QStringLiteral("qlt player"); }
QString MprisRootAdaptor::desktopEntry() const { return QStringLiteral("qlt-player"); }
QStringList MprisRootAdaptor::supportedUriSchemes() const { return {QStringLiteral("file")}; }
QStringList MprisRootAdaptor::supportedMimeTypes() const {
  return {QStringLiteral("application/x-qlt-module")};
}

void MprisRootAdaptor::Raise() { service_->raise(); }
void MprisRootAdaptor::Quit() { service_->quit(); }

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisPlayerAdaptor::playbackStatus() const { return service_->playbackStatus(); }
QVariantMap MprisPlayerAdaptor::metadata() const { return service_->metadata(); }
double MprisPlayerAdaptor::volume() const { return service_->volume(); }
void MprisPlayerAdaptor::setVolume(double volume) { service_->setVolume(volume); }
// The service's signed 64-bit microseconds go out unchanged as the D-Bus int64 Position.
qlonglong MprisPlayerAdaptor::position() const { return service_->positionUs(); }

void MprisPlayerAdaptor::Pause() { service_->pause(); }
void MprisPlayerAdaptor::PlayPause() { service_->playPause(); }
void MprisPlayerAdaptor::Stop() { service_->stop(); }
void MprisPlayerAdaptor::Play() { service_->play(); }

// Seeked carries the position read back after the move, not the requested offset. At 5 s, an
// offset of -8000000 is taken to 0, so the signal says 0. A seek that does not move sends nothing.
void MprisPlayerAdaptor::Seek(qlonglong Offset) {
  if (service_->seek(Offset)) emit Seeked(service_->positionUs());
}

// The track id arrives as an object path; its plain string is what the service compares with the
// current track.
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
  if (service_->setPosition(TrackId.path(), Position)) emit Seeked(service_->positionUs());
}

void MprisPlayerAdaptor::OpenUri(const QString& Uri) { service_->openUri(Uri); }

}  // namespace qlt
