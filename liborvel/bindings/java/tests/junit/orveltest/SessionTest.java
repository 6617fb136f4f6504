package orveltest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import orvel.Assertion;
import orvel.AssertionEvaluatorResult;
import orvel.CompiledEventList;
import orvel.HasTraceAssertion;
import orvel.Node;
import orvel.NodePath;
import orvel.Orvel;
import orvel.Transition;
import orvel.TransitionList;
import orvel.AssertionList;
import orvel.BFSRefinementProgress;
import orvel.Behaviour;
import orvel.Counterexample;
import orvel.CounterexampleList;
import orvel.DeadlockFreeAssertion;
import orvel.DebugContext;
import orvel.Event;
import orvel.Machine;
import orvel.PrintStatementList;
import orvel.RefinementAssertion;
import orvel.SemanticModel;
import orvel.Session;
import orvel.StringList;
import orvel.TraceBehaviour;
import orvel.TraceCounterexample;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

class SessionTest {
  /** The road of a program: load, check, read the counterexample and the print statement. */
  @Test
  void mainRoad() {
    try (Session session = Support.load("t.csp")) {
      AssertionList assertions = session.assertions();
      assertEquals(3, assertions.size());
      assertInstanceOf(RefinementAssertion.class, assertions.get(0));
      assertInstanceOf(DeadlockFreeAssertion.class, assertions.get(1));
      assertInstanceOf(DeadlockFreeAssertion.class, assertions.get(2));
      assertNotSame(assertions.get(0), assertions.get(0));

      Assertion refinement = assertions.get(0);
      refinement.execute(null);
      assertFalse(refinement.passed());
      CounterexampleList counterexamples = refinement.counterexamples();
      assertEquals(1, counterexamples.size());
      TraceCounterexample trace = assertInstanceOf(TraceCounterexample.class, counterexamples.get(0));
      TraceBehaviour behaviour = assertInstanceOf(TraceBehaviour.class, trace.implementationBehaviour());
      assertEquals(trace.errorEvent(), behaviour.errorEvent());
      assertEquals("a", session.uncompileEvent(trace.errorEvent()).toString());
      assertInstanceOf(BFSRefinementProgress.class, refinement.progress());

      Assertion third = assertions.get(2);
      third.execute(null);
      assertTrue(third.passed());
      assertTrue(third.counterexamples().isEmpty());

      PrintStatementList statements = session.printStatements();
      assertEquals(1, statements.size());
      assertEquals("1+1", statements.get(0).expression());
      assertEquals("2", session.evaluateExpression("1+1", null).result());
    }
  }

  @Test
  void eventsCompareByValue() {
    try (Session session = Support.load("t.csp"); Session other = Support.load("t.csp");
        Machine machine = session.evaluateProcess("IMPL", SemanticModel.Traces, null).result();
        Machine spec = session.evaluateProcess("SPEC", SemanticModel.Traces, null).result()) {
      long a = machine.initials(machine.rootNode()).get(0);
      long bNumber = spec.alphabet(false).stream().filter(n -> n != a).findFirst().orElseThrow();
      assertEquals(a, session.compileEvent(session.uncompileEvent(a)));
      Event first = session.uncompileEvent(a);
      Event second = session.uncompileEvent(a);
      assertEquals(first, second);
      assertEquals(first.hashCode(), second.hashCode());
      first.delete();
      assertEquals(second.toString(), session.uncompileEvent(a).toString());
      assertFalse(second.equals(null));
      assertFalse(second.equals("a"));
      Event b = session.uncompileEvent(bNumber);
      assertEquals("a", second.toString());
      assertEquals("b", b.toString());
      assertNotEquals(second, b);
      long otherA;
      try (Machine otherMachine = other.evaluateProcess("IMPL", SemanticModel.Traces, null).result()) {
        otherA = otherMachine.initials(otherMachine.rootNode()).get(0);
      }
      Event otherEvent = other.uncompileEvent(otherA);
      assertEquals("a", otherEvent.toString());
      RuntimeException mixed = assertThrows(RuntimeException.class, () -> second.equals(otherEvent));
      assertTrue(mixed.getMessage().endsWith("cannot compare events from different sessions."), mixed.getMessage());
    }
  }

  /** Machines are walked through nodes, transitions and acceptances; nodes compare by value. */
  @Test
  void machines() {
    try (Session session = Support.load("t.csp");
        Machine impl = session.evaluateProcess("IMPL", SemanticModel.Failures, null).result()) {
      Node root = impl.rootNode();
      assertEquals(root, impl.rootNode());
      assertEquals(root.hashCode(), impl.rootNode().hashCode());
      CompiledEventList initials = impl.initials(root);
      assertEquals(1, initials.size());
      long a = initials.get(0);
      assertEquals("a", session.uncompileEvent(a).toString());
      TransitionList transitions = impl.transitions(root);
      assertEquals(1, transitions.size());
      assertEquals(a, transitions.get(0).event());
      NodePath afters = impl.afters(root, a);
      assertEquals(List.of(transitions.get(0).destination()), afters);
      assertNotEquals(root, afters.get(0));
      assertEquals(List.of(List.of(a)), impl.minimalAcceptances(root));
      assertFalse(impl.isDivergent(root, null));
      assertTrue(impl.alphabet(false).contains(a));
      assertEquals("IMPL", session.machineName(impl).toString());
      try (Transition made = new Transition()) {
        assertNull(made.destination());
      }

      AssertionEvaluatorResult parsed = session.parseAssertion("IMPL :[deadlock free [F]]");
      Assertion assertion = assertInstanceOf(DeadlockFreeAssertion.class, parsed.result());
      assertion.delete();
      Assertion again = parsed.result();
      again.execute(null);
      assertFalse(again.passed());
      try (CompiledEventList trace = new CompiledEventList()) {
        trace.add(a);
        trace.add(a);
        HasTraceAssertion hasTrace = new HasTraceAssertion(session, impl, SemanticModel.Traces, trace);
        hasTrace.execute(null);
        assertTrue(hasTrace.passed());
      }
    }
  }

  /** An object the API needs, given as null or used after delete(), is refused before the API sees it. */
  @Test
  void missingObjects() {
    Session deleted = Support.load("t.csp");
    deleted.delete();
    StringList list = new StringList();
    list.delete();
    try (Session session = Support.load("t.csp");
        Machine machine = session.evaluateProcess("IMPL", SemanticModel.Traces, null).result()) {
      Object[][] cases = {
          {(Executable) () -> deleted.loadFile("t.csp"), "Orvel::Session const & reference is null"},
          {(Executable) list::size, "std::vector< std::string > const & reference is null"},
          {(Executable) () -> session.compileEvent(null), "Orvel::Evaluator::Event const & reference is null"},
          {(Executable) () -> new DeadlockFreeAssertion(null, machine, SemanticModel.Failures),
              "Orvel::Session const & reference is null"},
          {(Executable) () -> new DeadlockFreeAssertion(session, null, SemanticModel.Failures),
              "Orvel::LTS::Machine const & reference is null"},
          {(Executable) () -> new RefinementAssertion(session, machine, SemanticModel.Traces, null),
              "Orvel::LTS::Machine const & reference is null"},
          {(Executable) () -> session.machineName(null), "Orvel::LTS::Machine const & reference is null"},
      };
      for (Object[] c : cases) {
        NullPointerException thrown = assertThrows(NullPointerException.class, (Executable) c[0]);
        assertEquals(c[1], thrown.getMessage());
      }
    }
  }

  /** A debug context copies what it needs: made after the assertion and session are gone, it still works. */
  @Test
  void debugContexts() {
    Session session = Support.load("t.csp");
    Assertion refinement = session.assertions().get(0);
    refinement.execute(null);
    Counterexample counterexample = refinement.counterexamples().get(0);
    TraceCounterexample trace = (TraceCounterexample) counterexample;
    try (DebugContext context = new DebugContext(trace, false)) {
      context.initialise(null);
      Behaviour root = context.rootBehaviours().get(0);
      assertEquals(root.trace(), context.revealTausInTrace(root));
      assertTrue(context.fullAlphabet().containsAll(root.trace().stream().filter(e -> e != Orvel.TAU).toList()));
      context.behaviourChildren(root).close();
      RuntimeException twice = assertThrows(RuntimeException.class, () -> context.initialise(null));
      assertTrue(twice.getMessage().endsWith("initialise may only be called once"), twice.getMessage());
    }
    List<Class<?>> before = rootClasses(new DebugContext(trace, true));
    refinement.delete();
    session.delete();
    assertEquals(before, rootClasses(new DebugContext(trace, true)));
    assertFalse(before.isEmpty());

    try (TraceCounterexample handMade = new TraceCounterexample(null, null)) {
      assertThrows(RuntimeException.class, handMade::errorEvent);
      assertThrows(RuntimeException.class, () -> new DebugContext(handMade, false));
    }
  }

  private static List<Class<?>> rootClasses(DebugContext context) {
    try (context) {
      context.initialise(null);
      List<Class<?>> classes = new ArrayList<>();
      for (Behaviour behaviour : context.rootBehaviours())
        classes.add(behaviour.getClass());
      return classes;
    }
  }
}
