package orveltest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import orvel.Assertion;
import orvel.ProgressReporter;
import orvel.Session;
import org.junit.jupiter.api.Test;

/**
 * Reporters made, activated and dropped on one thread while another thread checks: the checks
 * never see a failure of the reporters, and no up-call reaches a reporter once it is closed.
 */
class ReporterDropTest {
  static final int ROUNDS = Integer.getInteger("orvel.dropRounds", 4000);

  /**
   * Counts its up-calls, and those that came after close() returned. Its methods are synchronized,
   * as a reporter's often are, while close() waits for an up-call under way.
   */
  static class Counting extends ProgressReporter {
    static final AtomicInteger CALLS = new AtomicInteger();
    static final AtomicInteger LATE = new AtomicInteger();
    volatile boolean closed;

    void count() {
      CALLS.incrementAndGet();
      if (closed)
        LATE.incrementAndGet();
    }

    @Override
    public synchronized void taskStarted(long id, long parent, String name) {
      count();
    }

    @Override
    public synchronized void taskFinished(long id) {
      count();
    }

    @Override
    public synchronized void taskStatusUpdated(long id, String text) {
      count();
    }

    @Override
    public void close() {
      super.close();
      closed = true;
    }
  }

  @Test
  void reportersClosedOrDroppedWhileAnotherThreadChecks() throws Exception {
    Support.init();
    List<Throwable> failures = new ArrayList<>();
    List<Boolean> verdicts = new ArrayList<>();
    AtomicBoolean stop = new AtomicBoolean();
    AtomicInteger checks = new AtomicInteger();
    Thread checker = new Thread(() -> {
      try {
        while (!stop.get() || checks.get() < 2) {
          try (Session session = Support.loadPath(Support.example("dining_philosophers.csp"))) {
            Assertion assertion = session.assertions().get(checks.get() % 2);
            assertion.execute(null);
            synchronized (verdicts) {
              verdicts.add(assertion.passed());
            }
          }
          checks.incrementAndGet();
        }
      } catch (Throwable failure) {
        synchronized (failures) {
          failures.add(failure);
        }
      }
    });
    checker.start();
    // Rounds go on past ROUNDS until some reporter has been called, so that a checker slowed by
    // a loaded machine still meets active reporters; the cap only ends a run where none ever is.
    for (int round = 0; (round < ROUNDS || Counting.CALLS.get() == 0) && round < 50 * ROUNDS && checker.isAlive();
         ++round) {
      Counting reporter = new Counting();
      reporter.activate();
      // Most are closed at once; some are left to the collector while they are active.
      if (round % 200 == 0) {
        reporter = null;
        System.gc();
        Thread.sleep(10);
      } else {
        reporter.close();
      }
    }
    stop.set(true);
    checker.join(240_000);
    new ProgressReporter().deactivate();
    assertFalse(checker.isAlive(), "the checks did not end");
    assertEquals(List.of(), failures);
    assertTrue(checks.get() >= 2);
    assertTrue(Counting.CALLS.get() > 0, "no up-call came");
    assertEquals(0, Counting.LATE.get(), "up-calls reached closed reporters");
  }
}
