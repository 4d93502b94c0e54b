// The screen room building the host's parts itself, which only main may do.
#include "host/host_parts.hpp"

quorvalist::FileResult createListing(const char* name) {
  quorvalist::HostStreams streams;
  quorvalist::HostFiles files(streams);
  streams.writeOutput("creating");
  return files.createFile(name);
}
