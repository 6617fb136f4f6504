package orveltest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import orvel.Assertion;
import orvel.CompiledEventList;
import orvel.DisallowedOptionValueError;
import orvel.FileLoadError;
import orvel.HasTraceAssertion;
import orvel.Machine;
import orvel.Option;
import orvel.SemanticModel;
import orvel.Session;
import orvel.UnknownOptionError;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

class ErrorsTest {
  @Test
  void errorObjectsMadeInJava() {
    FileLoadError error = new FileLoadError("a.csp", "boom");
    assertEquals("boom", error.getMessage());
    assertEquals("a.csp", error.fileName());
    assertInstanceOf(orvel.Error.class, error);
    error.delete();
    assertEquals("boom", error.getMessage());
    NullPointerException nullName = assertThrows(NullPointerException.class, () -> new FileLoadError("a.csp", null));
    assertEquals("null string", nullName.getMessage());
  }

  @Test
  void loadingAScriptThatDoesNotCompile() {
    Support.init();
    try (Session session = new Session()) {
      FileLoadError error = assertThrows(FileLoadError.class, () -> session.loadFile("bad.csp"));
      assertEquals("bad.csp", error.fileName());
      assertTrue(error.getMessage().contains("c is not in scope"), error.getMessage());
    }
  }

  @Test
  void options() {
    Support.init();
    UnknownOptionError unknown = assertThrows(UnknownOptionError.class, () -> Option.getOption("nope"));
    assertEquals("Unknown option nope", unknown.getMessage());
    try (Option workers = Option.getOption("refinement.bfs.workers")) {
      String before = workers.get();
      DisallowedOptionValueError disallowed = assertThrows(DisallowedOptionValueError.class, () -> workers.set("0"));
      assertEquals("Option refinement.bfs.workers does not allow the value 0", disallowed.getMessage());
      assertEquals(before, workers.get());
      assertEquals(workers.name(), workers.toString());
    }
  }

  /** The API's precondition failures and the binding's null checks: run-time errors with the API's text. */
  @Test
  void preconditionsAndNullArguments() {
    try (Session session = Support.load("t.csp");
        Machine machine = session.evaluateProcess("IMPL", SemanticModel.Traces, null).result()) {
      Assertion assertion = session.assertions().get(0);
      Object[][] cases = {
          {(Executable) assertion::passed, RuntimeException.class, "execute() must be called first."},
          {(Executable) () -> session.uncompileEvent(0), RuntimeException.class, "cannot decompile INVALID_EVENT"},
          {(Executable) () -> new HasTraceAssertion(session, machine, SemanticModel.Traces, new CompiledEventList()),
              RuntimeException.class, "The trace for a HasTraceAssertion must not be empty."},
          {(Executable) () -> new HasTraceAssertion(session, machine, SemanticModel.Traces, null),
              NullPointerException.class, "std::vector< Orvel::LTS::CompiledEvent > const & reference is null"},
          {(Executable) () -> session.machineNodeName(null, null), NullPointerException.class,
              "Orvel::LTS::Machine const & reference is null"},
      };
      for (Object[] c : cases) {
        @SuppressWarnings("unchecked")
        Class<? extends Throwable> type = (Class<? extends Throwable>) c[1];
        Throwable thrown = assertThrows(type, (Executable) c[0]);
        assertEquals(type, thrown.getClass());
        assertTrue(thrown.getMessage().endsWith((String) c[2]), thrown.getMessage());
      }
      assertFalse(assertion.toString().isEmpty());
    }
  }
}
