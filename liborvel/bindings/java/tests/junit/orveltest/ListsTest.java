package orveltest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ConcurrentModificationException;
import java.util.List;
import orvel.AcceptanceList;
import orvel.AssertionList;
import orvel.CompiledEventList;
import orvel.EventList;
import orvel.Option;
import orvel.OptionList;
import orvel.PrintStatement;
import orvel.PrintStatementList;
import orvel.Session;
import orvel.StringList;
import orvel.StringStringMap;
import orvel.TransitionList;
import org.junit.jupiter.api.Test;

class ListsTest {
  static StringList strings(String... elements) {
    StringList list = new StringList();
    for (String element : elements)
      list.pushBack(element);
    return list;
  }

  static CompiledEventList events(long... elements) {
    CompiledEventList list = new CompiledEventList();
    for (long element : elements)
      list.pushBack(element);
    return list;
  }

  @Test
  void indexOutOfRange() {
    try (StringList three = strings("x", "y", "z"); CompiledEventList empty = new CompiledEventList()) {
      IndexOutOfBoundsException past = assertThrows(IndexOutOfBoundsException.class, () -> three.getitem(3));
      assertEquals("vector::_M_range_check: __n (which is 3) >= this->size() (which is 3)", past.getMessage());
      IndexOutOfBoundsException negative = assertThrows(IndexOutOfBoundsException.class, () -> empty.getitem(-1));
      assertEquals("vector::_M_range_check: __n (which is 18446744073709551615) >= this->size() (which is 0)",
          negative.getMessage());
      assertThrows(IndexOutOfBoundsException.class, () -> three.setitem(3, "w"));
      assertEquals(List.of("x", "y", "z"), three);
    }
  }

  @Test
  void removeRangeIsChecked() {
    try (StringList three = strings("x", "y", "z")) {
      assertThrows(IndexOutOfBoundsException.class, () -> three.removeRange(2, 1));
      assertThrows(IndexOutOfBoundsException.class, () -> three.removeRange(0, 4));
      assertThrows(IndexOutOfBoundsException.class, () -> three.removeRange(-1, 1));
      assertEquals(List.of("x", "y", "z"), three);
      three.removeRange(1, 1);
      three.removeRange(0, 2);
      assertEquals(List.of("z"), three);
    }
  }

  @Test
  void nullElementsKeysAndLists() {
    try (StringList list = strings("x"); StringStringMap map = new StringStringMap()) {
      NullPointerException element = assertThrows(NullPointerException.class, () -> list.pushBack(null));
      assertEquals("null string", element.getMessage());
      assertEquals(1, list.size());
      NullPointerException value = assertThrows(NullPointerException.class, () -> map.set("k", null));
      assertEquals("null string", value.getMessage());
      assertFalse(map.hasKey("k"));
      assertEquals(0, map.size());
      NullPointerException copy = assertThrows(NullPointerException.class, () -> new PrintStatementList(null));
      assertEquals("std::vector< Orvel::PrintStatement > const & reference is null", copy.getMessage());
    }
  }

  @Test
  void missingKeys() {
    try (StringStringMap map = new StringStringMap()) {
      map.set("k", "v");
      IndexOutOfBoundsException get = assertThrows(IndexOutOfBoundsException.class, () -> map.get("x"));
      assertEquals("key not found", get.getMessage());
      IndexOutOfBoundsException del = assertThrows(IndexOutOfBoundsException.class, () -> map.del("x"));
      assertEquals("key not found", del.getMessage());
      assertEquals(1, map.size());
      map.del("k");
      assertTrue(map.empty());
    }
  }

  /** Characters outside the basic plane and U+0000 cross unchanged both ways. */
  @Test
  void textsRoundTrip() {
    try (StringStringMap map = new StringStringMap()) {
      String[] texts = {"\uD83D\uDE00", "a\u0000b", "\u00e9"};
      for (String text : texts)
        map.set(text, text + text);
      for (String text : texts)
        assertEquals(text + text, map.get(text));
      try (StringStringMap copy = new StringStringMap(map)) {
        assertEquals(3, copy.size());
        assertTrue(copy.hasKey("a\u0000b"));
      }
    }
  }

  @Test
  void emptyAndDefaultElements() {
    try (EventList events = new EventList(); TransitionList transitions = new TransitionList(2)) {
      events.pushBack(null);
      assertNull(events.getitem(0));
      assertEquals(1, events.size());
      assertNull(transitions.getitem(0).destination());
      assertNull(transitions.getitem(1).destination());
    }
  }

  @Test
  void eventNumbersOutsideThirtyTwoBits() {
    try (CompiledEventList list = events(4294967295L)) {
      for (long number : new long[] {4294967298L, -1}) {
        IllegalArgumentException thrown = assertThrows(IllegalArgumentException.class, () -> list.pushBack(number));
        assertTrue(thrown.getMessage().startsWith("x must be from 0 to 4294967295"), thrown.getMessage());
      }
      assertEquals(List.of(4294967295L), list);
    }
  }

  @Test
  void javaListOperations() {
    try (StringList list = strings("b", "d")) {
      list.add(0, "a");
      list.add(2, "c");
      list.add("e");
      assertEquals(List.of("a", "b", "c", "d", "e"), list);
      assertEquals("c", list.remove(2));
      assertEquals("b", list.set(1, "B"));
      assertEquals(List.of("a", "B", "d", "e"), list);
      list.clear();
      assertTrue(list.isEmpty());
    }
  }

  /** Elements of an acceptance list are views that write through while the list keeps its size. */
  @Test
  void acceptanceElementViews() {
    AcceptanceList list = new AcceptanceList();
    list.pushBack(events(5, 7));
    list.setitem(0, list.getitem(0));
    assertEquals(List.of(5L, 7L), list.getitem(0));
    CompiledEventList view = list.getitem(0);
    view.pushBack(9);
    assertEquals(List.of(5L, 7L, 9L), list.getitem(0));
    list.pushBack(events());
    assertThrows(ConcurrentModificationException.class, view::size);
    assertThrows(ConcurrentModificationException.class, () -> list.setitem(1, view));
    CompiledEventList second = list.getitem(1);
    list.delete();
    assertThrows(ConcurrentModificationException.class, () -> second.getitem(0));
  }

  /** Runs each body on a thread of its own, all at once, and rethrows the first failure. */
  static void together(Runnable... bodies) throws Exception {
    java.util.concurrent.CyclicBarrier start = new java.util.concurrent.CyclicBarrier(bodies.length);
    java.util.List<Throwable> failures = java.util.Collections.synchronizedList(new java.util.ArrayList<>());
    java.util.List<Thread> threads = new java.util.ArrayList<>();
    for (Runnable body : bodies) {
      Thread thread = new Thread(() -> {
        try {
          start.await();
          body.run();
        } catch (Throwable failure) {
          failures.add(failure);
        }
      });
      thread.start();
      threads.add(thread);
    }
    for (Thread thread : threads)
      thread.join(120_000);
    if (!failures.isEmpty())
      throw new AssertionError(failures.get(0));
  }

  /** Threads that share a list, the map or an element view never meet inside the native container. */
  @Test
  void sharedBetweenThreads() throws Exception {
    final int count = 20_000;
    StringList list = new StringList();
    StringStringMap map = new StringStringMap();
    Runnable appendAndRead = () -> {
      for (int i = 0; i < count; ++i) {
        list.pushBack("x");
        list.getitem(list.size() - 1);
        map.set(Integer.toString(i % 100), "v");
        map.hasKey("1");
      }
    };
    together(appendAndRead, appendAndRead);
    assertEquals(2 * count, list.size());
    assertEquals(100, map.size());

    // A view read while its acceptance list grows and shrinks: a view of a list that changed size
    // fails, as any view does, and never reads freed storage.
    AcceptanceList acceptances = new AcceptanceList();
    acceptances.pushBack(events(1, 2, 3));
    java.util.concurrent.atomic.AtomicBoolean done = new java.util.concurrent.atomic.AtomicBoolean();
    together(() -> {
      for (int i = 0; i < count; ++i) {
        acceptances.pushBack(events(4, 5, 6, 7, 8, 9, 10, 11));
        acceptances.removeRange(1, acceptances.size());
      }
      done.set(true);
    }, () -> {
      while (!done.get()) {
        CompiledEventList view = acceptances.getitem(0);
        try {
          for (int i = 0; i < 3; ++i)
            assertEquals(i + 1, view.getitem(i));
        } catch (ConcurrentModificationException changed) {
          // The list changed size since the view was taken.
        }
      }
    });
  }

  /**
   * A list given to the API while another thread changes it: the API reads it as it was before or
   * after each change, never storage that a change freed. The list is an element of an acceptance
   * list, which each round makes anew, fills (moving the elements to new storage as it grows) and
   * removes; then a list of texts that a constructor takes by value, filled and cleared.
   */
  @Test
  void givenToTheApiWhileAnotherThreadChangesIt() throws Exception {
    try (Session session = Support.load("t.csp");
        orvel.Machine machine = session.evaluateProcess("IMPL", orvel.SemanticModel.Traces, null).result()) {
      long a = machine.initials(machine.rootNode()).get(0);
      AcceptanceList acceptances = new AcceptanceList();
      acceptances.pushBack(events(a));
      java.util.concurrent.atomic.AtomicBoolean done = new java.util.concurrent.atomic.AtomicBoolean();
      java.util.Set<Integer> sizes = java.util.concurrent.ConcurrentHashMap.newKeySet();
      together(() -> {
        for (int round = 0; round < 300; ++round) {
          acceptances.pushBack(new CompiledEventList());
          CompiledEventList element = acceptances.getitem(1);
          for (int i = 0; i < 1000; ++i)
            element.pushBack(a);
          acceptances.removeRange(1, 2);
        }
        done.set(true);
      }, () -> {
        while (!done.get()) {
          try {
            sizes.add(session.uncompileEvents(acceptances.getitem(1)).size());
          } catch (IndexOutOfBoundsException | ConcurrentModificationException gone) {
            // Between rounds, or removed since it was taken.
          }
        }
      });
      assertTrue(sizes.stream().allMatch(size -> size >= 0 && size <= 1000), sizes.toString());
    }

    // A list that a native takes by value, here the warnings of a result.
    String warning = "a warning long enough to be kept apart from its string";
    StringList warnings = new StringList();
    java.util.concurrent.atomic.AtomicBoolean done = new java.util.concurrent.atomic.AtomicBoolean();
    java.util.Set<String> seen = java.util.concurrent.ConcurrentHashMap.newKeySet();
    together(() -> {
      for (int round = 0; round < 500; ++round) {
        for (int i = 0; i < 100; ++i)
          warnings.pushBack(warning);
        warnings.clear();
      }
      done.set(true);
    }, () -> {
      while (!done.get()) {
        try (orvel.StringEvaluatorResult result = new orvel.StringEvaluatorResult(warnings, "")) {
          seen.addAll(result.warnings());
        }
      }
    });
    assertTrue(seen.isEmpty() || seen.equals(java.util.Set.of(warning)), seen.toString());
  }

  /** Value elements come out as copies; lists the API keeps come out as copies Java owns. */
  @Test
  void copiesOfWhatTheApiKeeps() {
    try (PrintStatementList statements = new PrintStatementList()) {
      statements.pushBack(new PrintStatement("here", "1+1"));
      PrintStatement copy = statements.getitem(0);
      statements.clear();
      assertEquals("1+1", copy.expression());
      assertEquals("here", copy.sourceLocation());
    }
    Session session = Support.load("t.csp");
    AssertionList assertions = session.assertions();
    session.delete();
    assertEquals(3, assertions.size());
    assertFalse(assertions.get(2).toString().isEmpty());

    OptionList options = Option.options();
    String first = options.get(0).name();
    options.setitem(0, options.get(1));
    assertEquals(first, Option.options().get(0).name());
  }
}
