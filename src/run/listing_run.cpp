// The run from the banner to "Done!", and the one place a failure is caught.
#include "run/listing_run.hpp"

#include <string_view>

#include "core/run_error.hpp"
#include "listing/conference_entry.hpp"

namespace quorvalist {

RunError runErrorOf(ArithmeticTrap trap) {
  return RunError(trap.kind == ArithmeticTrap::Kind::overflow ? 6 : 11);
}

ListingRun::ListingRun(const RunUnits& units, TextScreen& screen, StandardOutput& output,
                       StandardStreams& streams, const CommandLine& commandLine)
    : progress_(units.progress),
      conferences_(units.conferences),
      listing_(units.listing),
      failure_(units.failure),
      print_(units.print),
      screen_(screen),
      output_(output),
      streams_(streams),
      commandLine_(commandLine) {}

int ListingRun::run() {
  int status = 0;
  const auto report = [&](const RunError& error) {
    // The report stands below the last conference listed.
    progress_.showHeld();
    return failure_.report(error, static_cast<std::uint16_t>(step_), {&conferences_, &listing_});
  };
  try {
    listConferences();
  } catch (const RunError& error) {
    status = report(error);
  } catch (const ArithmeticTrap& trap) {
    status = report(runErrorOf(trap));
  }
  // After everything the run wrote, so that they never stand inside the
  // screen.
  for (const std::string& note : {commandLine_.ignoredNote(), printNote_}) {
    if (note.empty()) continue;
    output_.flush();
    streams_.writeError(note);
  }
  return status;
}

[[gnu::hot]] void ListingRun::listConferences() {
  at(RunStep::showBanner);
  progress_.showBanner();

  ConferenceEntry entry;
  entry.number = 1;
  std::int32_t descriptionPosition = ConferenceFile::firstDescription;
  std::int32_t networkPosition = ConferenceFile::firstNetwork;

  // Each step that may wait shows the run first, and once it returns.
  at(RunStep::openConferenceFile);
  progress_.beforeStep();
  conferences_.open();
  progress_.beforeStep();
  at(RunStep::openListingFile);
  listing_.open(conferences_.handle());
  progress_.beforeStep();
  if (screen_.drawsFrames()) listing_.watchWrites(progress_);

  // A field acted on before its record's check (the end of the list, a
  // field without NUL) is asked about first if its read asked nothing, so
  // that a lock held while it was read is refused at that read's step.
  const auto refuseLockedSinceRead = [&](RunStep step, std::int32_t position) {
    at(step);
    if (conferences_.lockedSinceRead(position)) throw RunError(70);
  };
  for (;;) {
    at(RunStep::readDescription);
    // Each field's text is taken once, into the entry itself; a field
    // without one fails as fieldText fails, at its text's step.
    const FieldBytes description = conferences_.readField(descriptionPosition);
    const bool descriptionHeld = heldText(description, entry.description);
    if (isEndOfList(description) || !descriptionHeld) {
      refuseLockedSinceRead(RunStep::readDescription, descriptionPosition);
    }
    if (isEndOfList(description)) break;
    at(RunStep::descriptionText);
    if (!descriptionHeld) entry.description = fieldText(description);
    at(RunStep::readNetwork);
    const FieldBytes network = conferences_.readField(networkPosition);
    const bool networkHeld = heldText(network, entry.network);
    if (!networkHeld) {
      refuseLockedSinceRead(RunStep::readDescription, descriptionPosition);
      refuseLockedSinceRead(RunStep::readNetwork, networkPosition);
    }
    at(RunStep::networkText);
    if (!networkHeld) entry.network = fieldText(network);
    // A lock found now refuses the record at that field's step, as if it
    // had been there before the read.
    switch (conferences_.checkRecord(descriptionPosition, networkPosition)) {
      case LockedField::description: at(RunStep::readDescription); throw RunError(70);
      case LockedField::network: at(RunStep::readNetwork); throw RunError(70);
      case LockedField::none: break;
    }

    at(RunStep::writeListingLine);
    line_.formatEntry(fileLine_, formatted_, entry);
    listing_.writeChars(formatted_.bytes());
    listing_.endLine();
    at(RunStep::showConference);
    progress_.showConference(entry);

    descriptionPosition = ConferenceFile::nextRecord(descriptionPosition);
    networkPosition = ConferenceFile::nextRecord(networkPosition);
    entry.number = static_cast<std::int16_t>(entry.number + 1);
  }

  // One step closes every open file, the conference file first.
  at(RunStep::closeFiles);
  progress_.beforeStep();
  conferences_.close();
  listing_.close();
  progress_.beforeStep();

  // The files are closed, so the command finds the complete listing.
  if (commandLine_.isPrintSwitch()) {
    at(RunStep::showPrinting);
    progress_.showPrinting();
    at(RunStep::runPrintCommand);
    progress_.beforeStep();
    printNote_ = print_.run("copy conflist.txt prn");
  }

  at(RunStep::showDone);
  progress_.showDone();
  screen_.finish();
}

}  // namespace quorvalist
