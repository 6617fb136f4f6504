package orveltest;

import java.util.ArrayList;
import java.util.List;
import orvel.ProgressReporter;

/** A progress reporter that records every event with the thread it came on. */
class Recorder extends ProgressReporter {
  record Event(String operation, long task, String text, Thread thread) {}

  final List<Event> events = new ArrayList<>();

  synchronized List<Event> events() {
    return new ArrayList<>(events);
  }

  private synchronized void add(String operation, long task, String text) {
    events.add(new Event(operation, task, text, Thread.currentThread()));
  }

  @Override
  public void taskStarted(long id, long parent, String name) {
    add("started", id, name);
  }

  @Override
  public void taskFinished(long id) {
    add("finished", id, null);
  }

  @Override
  public void taskMessageOutput(long id, String text) {
    add("message", id, text);
  }

  @Override
  public void taskStatusUpdated(long id, String text) {
    add("status", id, text);
  }
}
