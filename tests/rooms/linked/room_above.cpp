// The screen room calling into the run, a room above it, declared by hand
// where the include roots would not let it see the run's header.
namespace quorvalist {
class ListingRun {
 public:
  int run();
};
}  // namespace quorvalist

int runAgain(quorvalist::ListingRun& run) { return run.run(); }
