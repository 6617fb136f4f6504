package orveltest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import orvel.Assertion;
import orvel.FileProgressReporter;
import orvel.ProgressReporter;
import orvel.Session;
import org.junit.jupiter.api.Test;

class DirectorTest {
  /** Runs the first check of t.csp (a failed refinement) with the reporter active. */
  static void checkWith(ProgressReporter reporter) {
    reporter.activate();
    try (Session session = Support.load("t.csp")) {
      session.assertions().get(0).execute(null);
    } finally {
      reporter.deactivate();
    }
  }

  static class MessagesOnly extends ProgressReporter {
    final List<String> messages = new ArrayList<>();

    @Override
    public synchronized void taskMessageOutput(long id, String text) {
      assertTrue(id > 0);
      messages.add(text);
    }
  }

  @Test
  void overridingOneOperation() {
    Recorder all = new Recorder();
    checkWith(all);
    List<String> expected = new ArrayList<>();
    for (Recorder.Event event : all.events())
      if (event.operation().equals("message"))
        expected.add(event.text());
    assertFalse(expected.isEmpty());

    MessagesOnly messages = new MessagesOnly();
    checkWith(messages);
    assertEquals(expected, messages.messages);
    checkWith(new ProgressReporter());
  }

  @Test
  void writingReporters() throws Exception {
    java.nio.file.Path file = java.nio.file.Files.createTempFile("orvel-progress", ".txt");
    try (FileProgressReporter reporter = new FileProgressReporter(file.toString())) {
      checkWith(reporter);
      assertTrue(java.nio.file.Files.readString(file).contains("Parallel BTree Explorer"));
    } finally {
      java.nio.file.Files.delete(file);
    }
    NullPointerException nullName = assertThrows(NullPointerException.class, () -> new FileProgressReporter(null));
    assertEquals("null string", nullName.getMessage());
  }

  static class Throwing extends ProgressReporter {
    final Thread caller = Thread.currentThread();
    final RuntimeException exception;

    Throwing(RuntimeException exception) {
      this.exception = exception;
    }

    @Override
    public void taskStarted(long id, long parent, String name) {
      if (Thread.currentThread() == caller)
        throw exception;
    }
  }

  @Test
  void javaExceptionsOnTheCallersThread() {
    Object[][] cases = {
        {new IllegalStateException("boom"), "boom"},
        {new IllegalStateException(), "Could not get exception message in JavaExceptionMessage"},
    };
    for (Object[] c : cases) {
      Throwing reporter = new Throwing((RuntimeException) c[0]);
      RuntimeException thrown = assertThrows(RuntimeException.class, () -> checkWith(reporter));
      assertEquals(RuntimeException.class, thrown.getClass());
      assertEquals(c[1], thrown.getMessage());
    }
  }

  @Test
  void upCallsFromEngineThreads() {
    Recorder recorder = new Recorder();
    recorder.activate();
    try (Session session = Support.loadPath(Support.example("dining_philosophers.csp"))) {
      for (Assertion assertion : session.assertions())
        assertion.execute(null);
    } finally {
      recorder.deactivate();
    }
    Thread caller = Thread.currentThread();
    assertTrue(recorder.events().stream().anyMatch(event -> event.thread() != caller));
    assertTrue(recorder.events().stream().anyMatch(event -> event.thread() == caller));
  }

  /** Closing the active reporter deactivates it: the check that follows reports to nobody. */
  @Test
  void closingTheActiveReporter() {
    Recorder recorder = new Recorder();
    recorder.activate();
    recorder.close();
    try (Session session = Support.load("t.csp")) {
      session.assertions().get(0).execute(null);
    }
    assertTrue(recorder.events().isEmpty());
  }

  /** Closes itself in the first up-call that comes on an engine thread, or on the caller's. */
  static class ClosingItself extends ProgressReporter {
    final Thread caller = Thread.currentThread();
    final boolean onEngineThread;
    int calls;
    int late;
    boolean closed;

    ClosingItself(boolean onEngineThread) {
      this.onEngineThread = onEngineThread;
    }

    @Override
    public synchronized void taskStarted(long id, long parent, String name) {
      ++calls;
      if (closed)
        ++late;
      else if ((Thread.currentThread() != caller) == onEngineThread) {
        closed = true;
        close();
      }
    }
  }

  /** A reporter closed within one of its own up-calls hears nothing more; the check goes on. */
  @Test
  void closingAReporterInItsOwnUpCall() {
    for (boolean onEngineThread : new boolean[] {true, false}) {
      for (int round = 0; round < 3; ++round) {
        ClosingItself reporter = new ClosingItself(onEngineThread);
        reporter.activate();
        try (Session session = Support.loadPath(Support.example("dining_philosophers.csp"))) {
          Assertion assertion = session.assertions().get(0);
          assertion.execute(null);
          assertFalse(assertion.passed());
        }
        synchronized (reporter) {
          assertTrue(reporter.closed, "no up-call on the chosen thread");
          assertEquals(0, reporter.late);
        }
      }
    }
    new ProgressReporter().deactivate();
  }

  /** A Java method that throws on an engine thread is described and dropped; the checks go on. */
  @Test
  void javaExceptionsOnEngineThreads() throws Exception {
    Support.Run run = Support.runJava("orveltest.CheckMain", "--throw-off-caller",
        Support.example("dining_philosophers.csp").toString());
    assertEquals(0, run.status(), run.err());
    assertTrue(run.err().contains("java.lang.IllegalStateException: off the caller's thread"), run.err());
    assertFalse(run.err().contains("WARNING"), run.err());
    assertEquals(verdicts(Support.checkScript(Support.example("dining_philosophers.csp"))), verdicts(run.out()));
  }

  static List<String> verdicts(String output) {
    List<String> lines = new ArrayList<>();
    for (String line : output.split("\n"))
      if (line.endsWith(": Passed") || line.endsWith(": Failed") || line.endsWith(": Error"))
        lines.add(line);
    return lines;
  }
}
