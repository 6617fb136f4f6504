/*
 * Resolves the names in parsed declarations, expressions and assertions to bindings, writing the
 * results into the syntax tree in place. A Renamer keeps a chain of scopes that its methods push
 * and pop as they walk the tree; a lookup runs from the innermost scope outwards and ends at the
 * built-ins. A level of declarations is handled in three steps: its names are collected, module
 * instances receive their members, and only then are bodies renamed, so a definition may use one
 * written after it. Problems gather in lists while the walk goes on. The entry points at the end
 * make a fresh Renamer per call and throw the gathered errors together, before a new environment
 * reaches the session or warnings reach the monad.
 */
#include "scriptfront/names/renamer.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>
#include <unordered_map>

#include "scriptfront/names/builtins.h"
#include "scriptfront/syntax/large_stack.h"

namespace ScriptFront {

namespace {

// The names a pattern group has bound so far, with where each was bound.
using SeenNames = std::map<std::string, SourceSpan>;

// Builds the spelling under which scopes store a name: qualifier parts joined by "::", so
// qualifier {M, N} with text x gives "M::N::x". It must agree with introduceQualified, which
// builds the same spelling when it binds module members.
std::string keyOf(const Name& name)
{
    std::string key;
    for (const std::string& part : name.qualifier)
        key += part + "::";
    return key + name.text;
}

// Edit distance, bounded: returns limit + 1 as soon as the distance exceeds `limit`. Only the cells
// within `limit` of the diagonal are computed, so long names cost time linear in their length.
size_t editDistance(const std::string& a, const std::string& b, size_t limit)
{
    // The difference in length is a lower bound on the distance. Returning here also guarantees
    // that the last cell, at column b.size(), lies inside the band on the final row, and that the
    // indices below stay within the rows.
    if (a.size() > b.size() + limit || b.size() > a.size() + limit)
        return limit + 1;
    // Stands for any distance above the limit. Cells are capped at this value, so everything
    // outside the band can be treated as equally too far.
    const size_t beyond = limit + 1;
    std::vector<size_t> previous(b.size() + 1, beyond), current(b.size() + 1, beyond);
    // Row zero: turning an empty prefix of a into j characters of b takes j insertions. Columns
    // past the limit keep the value `beyond`.
    for (size_t j = 0; j <= std::min(b.size(), limit); ++j)
        previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // The band for row i covers columns i - limit to i + limit, clipped to the string. With
        // limit 2, row 5 computes columns 3 to 7.
        size_t from = i > limit ? i - limit : 1;
        size_t to = std::min(b.size(), i + limit);
        // The cell left of the band is read as current[j - 1] by the first step of the inner loop.
        // In column 0 it is the true distance i, as long as that is within the limit; elsewhere it
        // lies outside the band.
        current[from - 1] = from == 1 && i <= limit ? i : beyond;
        size_t rowMinimum = current[from - 1];
        for (size_t j = from; j <= to; ++j) {
            size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            // Takes the cheapest of deleting from a, inserting from b, and substituting or keeping
            // a character. For "cat" and "cut" with limit 1, the first row gives 0 at column 1,
            // the second gives 1 at column 2, and the third gives 1 at column 3, which is the
            // result.
            current[j] = std::min({std::min(previous[j], beyond) + 1, current[j - 1] + 1, substitution, beyond});
            rowMinimum = std::min(rowMinimum, current[j]);
        }
        // The next row reaches one column further and reads this cell as previous[j]. The two
        // buffers are reused in turn, so without this write it would see a value left from an
        // older row.
        if (to < b.size())
            current[to + 1] = beyond;
        // A later row cannot have a smaller minimum than this one, so once the whole band is above
        // the limit the answer is known.
        if (rowMinimum > limit)
            return limit + 1;
        // After the swap the finished row is in `previous`, which is why the result is read from
        // there. This also holds when a is empty and the loop never runs.
        std::swap(previous, current);
    }
    return std::min(previous[b.size()], beyond);
}

// One lexical level, keyed by the spelling keyOf gives, so members of modules sit in the same flat
// map as "M::x". Scopes are shared because module scopes are popped and pushed again later, and
// because waiting instances keep copies of the chain.
struct Scope {
    std::unordered_map<std::string, BindingPtr> names;
};
using ScopePtr = std::shared_ptr<Scope>;

class Renamer {
public:
    // The environment must not be null, since its modules are read at once. They are copied so
    // that modules already known to the session can be instantiated, while new ones are added
    // without touching the shared environment.
    explicit Renamer(std::shared_ptr<const RenamerEnvironment> environment) : environment_(std::move(environment))
    {
        modules_ = environment_->modules;
    }

    // Renames a top level of declarations above `base` (the session's names, or nothing for a file) and
    // returns the names it bound.
    ScopePtr renameTopLevel(const std::vector<DeclPtr>& decls, bool withSessionNames)
    {
        // The session's names have to go on the chain first: lookupOutside recognises them by
        // their place as the outermost scope.
        if (withSessionNames)
            pushSessionNames();
        // The scope is returned after the Renamer has filled it, and environmentWith turns it into
        // the names of the new session.
        auto scope = std::make_shared<Scope>();
        chain_.push_back(scope);
        // Interactive definitions replace the session's ones of the same name rather than hide them.
        if (withSessionNames)
            replacingLevel_ = scope.get();
        renameLevel(decls, *scope, BindingKind::TopLevel);
        return scope;
    }

    // Resolves names in place against the session's names and the built-ins. Nothing is bound at
    // the top level, so there is no scope to return.
    void renameTopLevelExpr(const ExprPtr& expr)
    {
        pushSessionNames();
        renameExpr(*expr);
    }

    void renameTopLevelAssertion(Assertion& assertion)
    {
        pushSessionNames();
        renameAssertion(assertion);
    }

    // Errors are collected over the whole walk and thrown as one, so a user sees all of them at
    // once. The list is moved out, so nothing should read it after the throw.
    void throwIfErrors()
    {
        if (!errors_.empty())
            throw FrontEndError::sourceError(std::move(errors_));
    }

    std::vector<ErrorMessage>& warnings() { return warnings_; }
    const std::map<uint64_t, std::shared_ptr<const ModuleMembers>>& modules() const { return modules_; }

private:
    // ----------------------------------------------------------------------------------------------
    // Scopes and bindings

    // The session's top-level names as the outermost scope.
    void pushSessionNames()
    {
        auto base = std::make_shared<Scope>();
        base->names.insert(environment_->names.begin(), environment_->names.end());
        chain_.push_back(base);
    }

    // Searches from the innermost scope outwards, so the nearest binding wins. Built-ins come
    // last, which lets a script define a name of its own over a built-in one. The result is null
    // when nothing matches.
    BindingPtr lookup(const std::string& key) const
    {
        for (auto scope = chain_.rbegin(); scope != chain_.rend(); ++scope) {
            auto found = (*scope)->names.find(key);
            if (found != (*scope)->names.end())
                return found->second;
        }
        return findBuiltIn(key);
    }

    // Looks up an outer binding of `key` that a binding in `inner` hides.
    BindingPtr lookupOutside(const std::string& key, const Scope& inner) const
    {
        for (auto scope = chain_.rbegin(); scope != chain_.rend(); ++scope) {
            if (scope->get() == &inner)
                continue;
            auto found = (*scope)->names.find(key);
            if (found == (*scope)->names.end())
                continue;
            // The outermost scope holds the session's names when replacingLevel_ is set. An
            // interactive definition of f over the session's f is a replacement, so null is
            // returned and bindAs gives no warning. Names in nested levels, such as a let inside
            // that definition, do not compare equal to the replacing level and still warn.
            bool replaced = &inner == replacingLevel_ && scope == chain_.rend() - 1;
            return replaced ? nullptr : found->second;
        }
        return findBuiltIn(key);
    }

    // Records an error for a name that lookup did not find, adding similar spellings when there
    // are some. The name is left without a binding, so callers that go on to use the binding must
    // check it.
    void notInScope(Name& name)
    {
        std::string key = keyOf(name);
        std::string text = key + " is not in scope";
        // Suggest close spellings among the names in scope.
        // Short names have too many neighbours to be worth suggesting.
        size_t limit = key.size() <= 2 ? 0 : key.size() <= 4 ? 1 : 2;
        // An ordered set drops a spelling found in several scopes and puts the rest in
        // alphabetical order. The three shown are thus the first by spelling, not the closest.
        std::set<std::string> candidates;
        // A limit of 0 turns suggestions off. A key of 3 or 4 characters allows one edit and a
        // longer one two, so "lenght" can suggest "length", which takes two substitutions. The
        // limit is measured on the full key, qualifier included.
        auto consider = [&](const std::string& candidate) {
            if (limit && candidate != key && editDistance(key, candidate, limit) <= limit)
                candidates.insert(candidate);
        };
        for (const auto& scope : chain_)
            for (const auto& entry : scope->names)
                consider(entry.first);
        for (const BindingPtr& builtIn : builtInBindings())
            consider(builtIn->name);
        if (!candidates.empty()) {
            text += "; did you mean ";
            size_t shown = 0;
            for (const std::string& candidate : candidates) {
                // At most three suggestions are listed, to keep the message short.
                if (shown == 3)
                    break;
                text += (shown++ ? ", " : "") + candidate;
            }
            text += "?";
        }
        errors_.push_back({name.span, text});
    }

    // Links a use to its binding, or reports it. On failure the walk continues, so one missing
    // name does not hide later errors.
    void resolve(Name& name)
    {
        if (BindingPtr binding = lookup(keyOf(name))) {
            name.binding = binding;
            return;
        }
        notInScope(name);
    }

    // Creates a binding with a fresh id, so two definitions with the same text remain distinct.
    // Its name is the bare text without a qualifier; the qualified spelling exists only as a scope
    // key.
    BindingPtr makeBinding(const Name& name, BindingKind kind)
    {
        auto binding = std::make_shared<Binding>();
        binding->id = newBindingId();
        binding->name = name.text;
        binding->definedAt = name.span;
        binding->kind = kind;
        return binding;
    }

    // Binds `name` in `scope` under `key`: an error when the scope binds the key already, a warning when
    // it hides an outer definition.
    void bindAs(Scope& scope, const std::string& key, Name& name, BindingPtr binding)
    {
        // Set before the duplicate check, so the name has a binding of its own even when the scope
        // refuses it.
        name.binding = binding;
        // emplace leaves an existing entry alone: on a duplicate the first definition stays in the
        // scope, and later uses resolve to it.
        auto [found, inserted] = scope.names.emplace(key, binding);
        if (!inserted) {
            std::string text = key + " is defined more than once";
            if (found->second->definedAt.valid())
                text += " (also at " + found->second->definedAt.toString() + ")";
            errors_.push_back({name.span, text});
            return;
        }
        // Set only while a pattern binding is being collected. Other declarations record what they
        // introduce through introduce() instead.
        if (recording_)
            recording_->emplace_back(key, binding);
        if (!definingLevel_)
            return; // parameters and generators may reuse names freely
        if (BindingPtr outer = lookupOutside(key, scope)) {
            std::string text = key + " shadows ";
            text += outer->kind == BindingKind::BuiltIn ? "the built-in " + key :
                                                          "the definition at " + outer->definedAt.toString();
            warnings_.push_back({name.span, text});
        }
    }

    // Makes a binding and enters it under the bare text of the name; used for pattern variables,
    // which are unqualified by the time they get here.
    BindingPtr bind(Scope& scope, Name& name, BindingKind kind)
    {
        BindingPtr binding = makeBinding(name, kind);
        bindAs(scope, name.text, name, binding);
        return binding;
    }

    // Decides whether a name in a pattern is a constant to compare with rather than a variable to
    // bind. Accepts null, which lookup gives for an unknown name.
    static bool matchesConstant(const BindingPtr& binding)
    {
        return binding && (binding->kind == BindingKind::Constructor || binding->kind == BindingKind::Channel);
    }

    // Binds the variables of a pattern in `scope`; names of constructors and channels in scope match them
    // instead. `seen` holds the names the enclosing pattern group bound already.
    void bindPattern(Pattern& pattern, Scope& scope, BindingKind kind, SeenNames& seen)
    {
        // True and False, unless the script binds them itself, are the boolean literals.
        if (auto* variable = std::get_if<Pattern::Variable>(&pattern.form);
            variable && !declaring_ && variable->name.qualifier.empty()) {
            // The lookup goes through the scopes first, so a script's own True is found instead of
            // the built-in and the pattern is left as a variable. This is done before the visit
            // below because replacing pattern.form there would destroy the alternative being
            // visited.
            BindingPtr existing = lookup(variable->name.text);
            if (existing && existing->kind == BindingKind::BuiltIn &&
                (existing->name == "True" || existing->name == "False")) {
                pattern.form = Pattern::BoolLiteral{existing->name == "True"};
                return;
            }
        }
        // Walks the pattern and binds its variables from left to right. Forms without a branch
        // here, such as literals, contain nothing to bind.
        std::visit(
            [&](auto& form) {
                using F = std::decay_t<decltype(form)>;
                if constexpr (std::is_same_v<F, Pattern::Variable>) {
                    if (form.name.qualifier.empty()) {
                        // With a constructor `red` in scope, the pattern `red` matches that value
                        // and binds nothing. A name that finds nothing, or finds an ordinary
                        // definition, becomes a new variable.
                        BindingPtr existing = lookup(form.name.text);
                        if (matchesConstant(existing)) {
                            form.name.binding = existing;
                            return;
                        }
                    } else {
                        // A qualified name can only be a constructor or channel of a module.
                        resolve(form.name);
                        return;
                    }
                    // Checked before the scope is touched, so a repeat such as (x, x) gets the
                    // message about patterns rather than the one about definitions. The repeated
                    // name is still given a binding, but that one never enters the scope.
                    if (auto [first, fresh] = seen.emplace(form.name.text, form.name.span); !fresh) {
                        errors_.push_back({form.name.span, form.name.text + " is bound more than once in this pattern" +
                                                               " (also at " + first->second.toString() + ")"});
                        form.name.binding = makeBinding(form.name, kind);
                        return;
                    }
                    bind(scope, form.name, kind);
                } else if constexpr (std::is_same_v<F, Pattern::Tuple> || std::is_same_v<F, Pattern::Sequence> ||
                                     std::is_same_v<F, Pattern::Set>) {
                    for (auto& element : form.elements)
                        bindPattern(*element, scope, kind, seen);
                } else if constexpr (std::is_same_v<F, Pattern::Concat> || std::is_same_v<F, Pattern::Dot> ||
                                     std::is_same_v<F, Pattern::Both>) {
                    // Both sides share `seen` and the scope, so x^x is reported as a repeat just
                    // as (x, x) is.
                    bindPattern(*form.left, scope, kind, seen);
                    bindPattern(*form.right, scope, kind, seen);
                }
            },
            pattern.form);
    }

    // Pushes a new scope binding the pattern's variables (the caller pops it).
    void pushPatternScope(Pattern& pattern, BindingKind kind = BindingKind::Local)
    {
        // A new scope for each pattern lets a later generator reuse the name of an earlier one:
        // the later scope lies further in and hides it. `seen` therefore covers this one pattern
        // only.
        auto scope = std::make_shared<Scope>();
        chain_.push_back(scope);
        SeenNames seen;
        bindPattern(pattern, *scope, kind, seen);
    }

    // ----------------------------------------------------------------------------------------------
    // Declarations

    // The names a declaration introduced at its level, with the keys under which they are bound.
    using Introduced = std::vector<std::pair<std::string, BindingPtr>>;

    // The two scopes of a module, created when its names are collected and put back on the chain
    // when its bodies are renamed. The members are filled in the first step, the parameters only
    // in the second.
    struct ModuleInfo {
        ScopePtr parameters;
        ScopePtr members;
    };

    // Binds a declared name and also notes it under its declaration. The module branch of
    // collectLevelNames reads these notes to find what each exported declaration provides.
    void introduce(Scope& scope, const Decl& decl, const std::string& key, Name& name, BindingPtr binding)
    {
        bindAs(scope, key, name, binding);
        introduced_[&decl].emplace_back(key, binding);
    }

    // Binds the names of one level of declarations in `scope` (already on the chain), then renames their
    // bodies. Definitions at one level are mutually recursive.
    void renameLevel(const std::vector<DeclPtr>& decls, Scope& scope, BindingKind kind)
    {
        // The order matters. Instances need the modules of the whole level to be known, even those
        // declared below them, and bodies may mention members such as I::x, which exist only after
        // resolveInstances.
        collectLevel(decls, scope, kind);
        resolveInstances();
        for (const DeclPtr& decl : decls)
            renameDecl(*decl, scope);
    }

    void collectLevel(const std::vector<DeclPtr>& decls, Scope& scope, BindingKind kind)
    {
        // Turns on shadowing warnings for this level. The old value is put back because a module
        // collects its members inside the collection of the outer level, which must go on warning
        // afterwards.
        bool outerDefining = std::exchange(definingLevel_, true);
        collectLevelNames(decls, scope, kind);
        definingLevel_ = outerDefining;
    }

    void collectLevelNames(const std::vector<DeclPtr>& decls, Scope& scope, BindingKind kind)
    {
        // Names other than pattern variables first: patterns may use this level's constructors.
        for (const DeclPtr& decl : decls) {
            // First pass: everything except pattern bindings. Annotations, assertions, prints and
            // the like have no branch because they introduce no names; SubType introduces only its
            // own name, as its constructors belong to an existing datatype.
            std::visit(
                [&](auto& form) {
                    using F = std::decay_t<decltype(form)>;
                    if constexpr (std::is_same_v<F, Decl::Function>) {
                        introduce(scope, *decl, form.name.text, form.name, makeBinding(form.name, kind));
                    } else if constexpr (std::is_same_v<F, Decl::Channel>) {
                        for (Name& name : form.names)
                            introduce(scope, *decl, name.text, name, makeBinding(name, BindingKind::Channel));
                    } else if constexpr (std::is_same_v<F, Decl::DataType>) {
                        introduce(scope, *decl, form.name.text, form.name,
                                  makeBinding(form.name, BindingKind::DataType));
                        for (Constructor& constructor : form.constructors)
                            introduce(scope, *decl, constructor.name.text, constructor.name,
                                      makeBinding(constructor.name, BindingKind::Constructor));
                    } else if constexpr (std::is_same_v<F, Decl::SubType> || std::is_same_v<F, Decl::NameType>) {
                        introduce(scope, *decl, form.name.text, form.name,
                                  makeBinding(form.name, BindingKind::DataType));
                    } else if constexpr (std::is_same_v<F, Decl::Module>) {
                        BindingPtr module = makeBinding(form.name, BindingKind::Module);
                        introduce(scope, *decl, form.name.text, form.name, module);
                        ModuleInfo& info = moduleInfo_[decl.get()];
                        info.parameters = std::make_shared<Scope>();
                        info.members = std::make_shared<Scope>();
                        // The members see the parameters, and each other; privates and exports are one level.
                        chain_.push_back(info.parameters);
                        // The members go on top of the parameters, so a member is found before a
                        // parameter of the same name. The parameter scope is still empty here;
                        // renameDecl fills it.
                        chain_.push_back(info.members);
                        // Only the pointers are copied, so each declaration keeps its address,
                        // which is the key to its entries in introduced_ and moduleInfo_.
                        std::vector<DeclPtr> all = form.privateDecls;
                        all.insert(all.end(), form.exportedDecls.begin(), form.exportedDecls.end());
                        collectLevel(all, *info.members, BindingKind::TopLevel);
                        chain_.pop_back();
                        chain_.pop_back();
                        // Describes the module for instances and for the session. It is stored
                        // even when the module takes no parameters, which lets resolveInstances
                        // tell "takes no parameters" apart from "is not a module".
                        auto members = std::make_shared<ModuleMembers>();
                        members->module = module;
                        members->parameterised = form.parameterised || !form.parameters.empty();
                        members->parameterCount = form.parameters.size();
                        // A module that has no export section exports all of its declarations.
                        const std::vector<DeclPtr>& exported = form.hasExports ? form.exportedDecls : all;
                        for (const DeclPtr& member : exported)
                            for (const auto& [key, binding] : introduced_[member.get()])
                                members->exported.emplace(key, binding);
                        modules_[module->id] = members;
                        // Members of a module without parameters can be used directly as M::x.
                        // Those of a parameterised one need arguments, so they become reachable
                        // only through an instance.
                        if (!members->parameterised)
                            for (const auto& [key, binding] : members->exported)
                                introduceQualified(scope, *decl, form.name, key, binding);
                    } else if constexpr (std::is_same_v<F, Decl::Instance>) {
                        BindingPtr instance = makeBinding(form.name, BindingKind::Module);
                        introduce(scope, *decl, form.name.text, form.name, instance);
                        // The module may be declared further down, so the members are filled in
                        // later. The chain is copied because the enclosing module scopes will have
                        // been popped by then; the copy also keeps the scope behind the raw
                        // pointer alive.
                        pendingInstances_.push_back({decl.get(), &scope, chain_});
                    }
                },
                decl->form);
        }
        // Second pass: pattern bindings. The level's constructors and channels are now in scope,
        // so in (A, x) = e the name A matches a constructor of this level even if its datatype is
        // written below.
        for (const DeclPtr& decl : decls) {
            if (auto* binding = std::get_if<Decl::PatternBinding>(&decl->form)) {
                SeenNames seen;
                collectPatternBinding(*binding->pattern, scope, *decl, kind, seen);
            }
        }
    }

    // Binds a member under its module's or instance's prefix without going through bindAs, so it
    // raises neither duplicate errors nor shadowing warnings. An entry already present is kept.
    // For nested modules the key carries its own prefix: "N::x" inside M becomes "M::N::x".
    void introduceQualified(Scope& scope, const Decl& decl, const Name& module, const std::string& key,
                            const BindingPtr& binding)
    {
        std::string qualified = module.text + "::" + key;
        if (scope.names.emplace(qualified, binding).second)
            introduced_[&decl].emplace_back(qualified, binding);
    }

    // Like bindPattern, recording what the declaration introduced.
    void collectPatternBinding(Pattern& pattern, Scope& scope, const Decl& decl, BindingKind kind,
                               SeenNames& seen)
    {
        // Only the names this pattern adds to the scope are recorded: no copy of the whole level.
        Introduced* outerRecording = std::exchange(recording_, &introduced_[&decl]);
        // Keeps bindPattern from turning True or False into literals, so a declaration can define
        // those names itself.
        bool outerDeclaring = std::exchange(declaring_, true);
        bindPattern(pattern, scope, kind, seen);
        declaring_ = outerDeclaring;
        recording_ = outerRecording;
    }

    // An instance whose module has not been looked up yet, with the scope that will receive its
    // members and the chain as it stood at its declaration.
    struct PendingInstance {
        const Decl* decl;
        Scope* scope;
        std::vector<ScopePtr> chain;
    };

    // Gives every instance met so far its members `I::x`, once the modules they instantiate are known.
    void resolveInstances()
    {
        // The list is taken over before the loop. A moved-from vector is only promised to be in
        // some valid state, so it is cleared explicitly to be ready for the next level.
        auto pending = std::move(pendingInstances_);
        pendingInstances_.clear();
        for (PendingInstance& item : pending) {
            auto& form = const_cast<Decl::Instance&>(std::get<Decl::Instance>(item.decl->form));
            // Looks up the module name as it would be seen where the instance stands, then swaps
            // the current chain back.
            std::swap(chain_, item.chain);
            resolve(form.module);
            std::swap(chain_, item.chain);
            // resolve has already reported the unknown module.
            if (!form.module.binding)
                continue;
            auto found = modules_.find(form.module.binding->id);
            if (form.module.binding->kind != BindingKind::Module || found == modules_.end()) {
                errors_.push_back({form.module.span, keyOf(form.module) + " is not a module"});
                continue;
            }
            const ModuleMembers& module = *found->second;
            if (!module.parameterised) {
                errors_.push_back({form.module.span, keyOf(form.module) + " takes no parameters: use its members as " +
                                                         keyOf(form.module) + "::name"});
                continue;
            }
            // A wrong number of arguments is reported, but the members are still bound below, so
            // uses of I::x do not each add a "not in scope" error.
            if (module.parameterCount != form.args.size()) {
                errors_.push_back({item.decl->span, keyOf(form.module) + " takes " +
                                                        std::to_string(module.parameterCount) +
                                                        (module.parameterCount == 1 ? " parameter" : " parameters") +
                                                        " but is given " + std::to_string(form.args.size())});
            }
            auto members = std::make_shared<ModuleMembers>();
            members->module = form.name.binding;
            // Every instance gets its own copy of each exported member with a fresh id, so I::x
            // and J::x differ even when both come from M::x. The copy links back to the original
            // through `member` and to its instance through `instance`. Constructors and channels
            // keep their kind, which lets I::A be matched in patterns.
            for (const auto& [key, member] : module.exported) {
                auto binding = std::make_shared<Binding>();
                binding->id = newBindingId();
                binding->name = member->name;
                binding->definedAt = form.name.span;
                binding->kind = member->kind == BindingKind::Local ? BindingKind::TopLevel : member->kind;
                binding->instance = form.name.binding;
                binding->member = member;
                members->exported.emplace(key, binding);
                introduceQualified(*item.scope, *item.decl, form.name, key, binding);
            }
            // Registered under the instance's own binding id, next to the entries for modules.
            modules_[form.name.binding->id] = members;
        }
    }

    // Renames the inside of a declaration whose own names are already bound. `level` is the scope
    // holding those names; only annotations use it.
    void renameDecl(Decl& decl, Scope& level)
    {
        std::visit(
            [&](auto& form) {
                using F = std::decay_t<decltype(form)>;
                if constexpr (std::is_same_v<F, Decl::Function>) {
                    for (FunctionClause& clause : form.clauses) {
                        // Each clause has a scope of its own, so f(0) and f(n) do not see each
                        // other's variables. One `seen` spans all argument groups of the clause,
                        // so a repeat such as f(x)(x) is an error.
                        auto scope = std::make_shared<Scope>();
                        chain_.push_back(scope);
                        SeenNames seen;
                        for (auto& group : clause.argumentGroups)
                            for (auto& pattern : group)
                                bindPattern(*pattern, *scope, BindingKind::Local, seen);
                        renameExpr(*clause.body);
                        chain_.pop_back();
                    }
                } else if constexpr (std::is_same_v<F, Decl::PatternBinding>) {
                    renamePatternUses(*form.pattern);
                    renameExpr(*form.body);
                } else if constexpr (std::is_same_v<F, Decl::TypeAnnotation>) {
                    for (Name& name : form.names) {
                        // Looks in this level alone instead of along the chain: an annotation must
                        // stand beside the definition it describes, and a name from an outer level
                        // or a module is not accepted.
                        auto found = level.names.find(name.text);
                        if (found == level.names.end() || !name.qualifier.empty()) {
                            errors_.push_back({name.span, name.text + " has a type annotation but no definition here"});
                            continue;
                        }
                        name.binding = found->second;
                    }
                    renameTypeScheme(form.type);
                } else if constexpr (std::is_same_v<F, Decl::Channel>) {
                    for (auto& field : form.fields)
                        renameExpr(*field);
                } else if constexpr (std::is_same_v<F, Decl::DataType>) {
                    for (Constructor& constructor : form.constructors)
                        for (auto& field : constructor.fields)
                            renameExpr(*field);
                } else if constexpr (std::is_same_v<F, Decl::SubType>) {
                    for (Constructor& constructor : form.constructors) {
                        resolve(constructor.name);
                        // A null binding was already reported by resolve, so only a name that
                        // refers to something else is reported here.
                        if (constructor.name.binding && constructor.name.binding->kind != BindingKind::Constructor)
                            errors_.push_back(
                                {constructor.name.span, keyOf(constructor.name) + " is not a datatype constructor"});
                        for (auto& field : constructor.fields)
                            renameExpr(*field);
                    }
                } else if constexpr (std::is_same_v<F, Decl::NameType>) {
                    renameExpr(*form.value);
                } else if constexpr (std::is_same_v<F, Decl::Transparent> || std::is_same_v<F, Decl::External>) {
                    for (Name& name : form.names) {
                        // Asks the built-ins directly and passes over the scopes, so a script
                        // definition of the same name has no effect. An unknown name is a warning
                        // only, and its binding stays null.
                        name.binding = findBuiltIn(name.text);
                        if (!name.binding)
                            warnings_.push_back({name.span, name.text + " is not a built-in compression; ignored"});
                    }
                } else if constexpr (std::is_same_v<F, Decl::Module>) {
                    ModuleInfo& info = moduleInfo_[&decl];
                    chain_.push_back(info.parameters);
                    SeenNames seen;
                    // The parameters are bound before the members go on the chain, so a parameter
                    // pattern cannot pick up a constructor declared inside the module. The member
                    // bodies that follow see both scopes.
                    for (auto& parameter : form.parameters)
                        bindPattern(*parameter, *info.parameters, BindingKind::Local, seen);
                    chain_.push_back(info.members);
                    // Members go straight to renameDecl: their names were collected together with
                    // the outer level, and collecting them again would report each as a duplicate.
                    for (auto& member : form.privateDecls)
                        renameDecl(*member, *info.members);
                    for (auto& member : form.exportedDecls)
                        renameDecl(*member, *info.members);
                    chain_.pop_back();
                    chain_.pop_back();
                } else if constexpr (std::is_same_v<F, Decl::Instance>) {
                    for (auto& arg : form.args)
                        renameExpr(*arg);
                } else if constexpr (std::is_same_v<F, Decl::Assert>) {
                    renameAssertion(*form.assertion);
                } else if constexpr (std::is_same_v<F, Decl::Print>) {
                    renameExpr(*form.expr);
                }
            },
            decl.form);
    }

    // Constructors inside a pattern binding's pattern were resolved when its names were bound; nothing
    // else of a pattern refers to names.
    void renamePatternUses(Pattern&) {}

    // The map of variables lives for one annotation, and the constraints and the type share it. In
    // Eq a => (a) -> Bool both uses of `a` get the same binding, while `a` in another annotation
    // gets a different one.
    void renameTypeScheme(TypeScheme& scheme)
    {
        std::unordered_map<std::string, BindingPtr> variables;
        for (TypeConstraint& constraint : scheme.constraints) {
            static const std::set<std::string> classes = {"Eq", "Ord", "Set", "Complete", "Yieldable", "Inputable"};
            if (!classes.count(constraint.typeClass.text))
                errors_.push_back({constraint.typeClass.span, constraint.typeClass.text + " is not a type class"});
            renameTypeName(constraint.variable, variables);
        }
        renameType(*scheme.type, variables);
    }

    // Tries the possible meanings in order: built-in type, datatype in scope, then type variable.
    // Built-in types come first, so an unqualified use of such a name refers to the built-in even
    // if the script declares the same one.
    void renameTypeName(Name& name, std::unordered_map<std::string, BindingPtr>& variables)
    {
        if (name.qualifier.empty()) {
            if (BindingPtr builtIn = findBuiltInType(name.text)) {
                name.binding = builtIn;
                return;
            }
        }
        BindingPtr found = lookup(keyOf(name));
        if (found && found->kind == BindingKind::DataType) {
            name.binding = found;
            return;
        }
        // Type variables have no qualifier, so a qualified name that is not a datatype cannot fall
        // through to the cases below.
        if (!name.qualifier.empty()) {
            errors_.push_back({name.span, keyOf(name) + " is not a type"});
            return;
        }
        // Type variables are written in lower case: a capitalised name that names nothing is a misspelt
        // type, which taken as a variable would make the annotation match anything.
        if (!found && std::isupper(static_cast<unsigned char>(name.text[0]))) {
            notInScope(name);
            return;
        }
        // The lookup inserts a null entry on first use, which is then filled; later uses in the
        // same annotation find it. A lower-case name that is also a function in scope still
        // becomes a type variable.
        auto& variable = variables[name.text];
        if (!variable)
            variable = makeBinding(name, BindingKind::TypeVariable);
        name.binding = variable;
    }

    void renameType(TypeExpr& type, std::unordered_map<std::string, BindingPtr>& variables)
    {
        std::visit(
            [&](auto& form) {
                using F = std::decay_t<decltype(form)>;
                if constexpr (std::is_same_v<F, TypeExpr::Named>) {
                    renameTypeName(form.name, variables);
                } else if constexpr (std::is_same_v<F, TypeExpr::Set> || std::is_same_v<F, TypeExpr::Seq>) {
                    renameType(*form.element, variables);
                } else if constexpr (std::is_same_v<F, TypeExpr::Tuple>) {
                    for (auto& element : form.elements)
                        renameType(*element, variables);
                } else if constexpr (std::is_same_v<F, TypeExpr::Map>) {
                    renameType(*form.key, variables);
                    renameType(*form.value, variables);
                } else if constexpr (std::is_same_v<F, TypeExpr::Function>) {
                    for (auto& arg : form.args)
                        renameType(*arg, variables);
                    renameType(*form.result, variables);
                } else {
                    // The remaining forms are those with a left and a right side. A new form
                    // without these fields would fail to compile here and needs its own branch.
                    renameType(*form.left, variables);
                    renameType(*form.right, variables);
                }
            },
            type.form);
    }

    // ----------------------------------------------------------------------------------------------
    // Expressions

    // Renames generators and guards left to right, each generator's names in scope for what follows;
    // leaves the scopes pushed and returns how many were pushed.
    size_t renameStmts(std::vector<Stmt>& stmts)
    {
        size_t pushed = 0;
        for (Stmt& stmt : stmts) {
            // The expression is renamed before its pattern is bound, so in x <- f(x) the x inside
            // f(x) is the outer one. A statement without a pattern is a guard and pushes nothing.
            renameExpr(*stmt.expr);
            if (stmt.pattern) {
                pushPatternScope(*stmt.pattern);
                ++pushed;
            }
        }
        return pushed;
    }

    // Removes the innermost `count` scopes. The count must be the one returned by renameStmts, or
    // kept alongside pushPatternScope, or the chain loses scopes that belong to an outer
    // construct.
    void popScopes(size_t count) { chain_.resize(chain_.size() - count); }

    void renamePairs(std::vector<ExprPair>& pairs)
    {
        for (ExprPair& pair : pairs) {
            renameExpr(*pair.from);
            renameExpr(*pair.to);
        }
    }

    void renameExprs(std::vector<ExprPtr>& exprs)
    {
        for (auto& expr : exprs)
            renameExpr(*expr);
    }

    void renameExpr(Expr& expr)
    {
        std::visit(
            [&](auto& form) {
                using F = std::decay_t<decltype(form)>;
                if constexpr (std::is_same_v<F, Expr::Var>) {
                    resolve(form.name);
                } else if constexpr (std::is_same_v<F, Expr::App>) {
                    renameExpr(*form.function);
                    renameExprs(form.args);
                } else if constexpr (std::is_same_v<F, Expr::Unary>) {
                    renameExpr(*form.operand);
                } else if constexpr (std::is_same_v<F, Expr::Binary>) {
                    renameExpr(*form.left);
                    renameExpr(*form.right);
                } else if constexpr (std::is_same_v<F, Expr::If>) {
                    renameExpr(*form.condition);
                    renameExpr(*form.thenBranch);
                    renameExpr(*form.elseBranch);
                } else if constexpr (std::is_same_v<F, Expr::Let>) {
                    auto scope = std::make_shared<Scope>();
                    chain_.push_back(scope);
                    // The scope is on the chain before its declarations are collected, so the
                    // definitions of a let can refer to themselves and each other. They form a
                    // declaration level and therefore warn when they shadow.
                    renameLevel(form.decls, *scope, BindingKind::Local);
                    renameExpr(*form.body);
                    chain_.pop_back();
                } else if constexpr (std::is_same_v<F, Expr::Lambda>) {
                    auto scope = std::make_shared<Scope>();
                    chain_.push_back(scope);
                    // All parameters share one scope and one `seen`, so the same name may not
                    // appear twice among them.
                    SeenNames seen;
                    for (auto& param : form.params)
                        bindPattern(*param, *scope, BindingKind::Local, seen);
                    renameExpr(*form.body);
                    chain_.pop_back();
                } else if constexpr (std::is_same_v<F, Expr::Tuple> || std::is_same_v<F, Expr::SetEnum> ||
                                     std::is_same_v<F, Expr::SeqEnum> || std::is_same_v<F, Expr::EventSetEnum>) {
                    renameExprs(form.elements);
                } else if constexpr (std::is_same_v<F, Expr::SetRange> || std::is_same_v<F, Expr::SeqRange>) {
                    renameExpr(*form.from);
                    if (form.to)
                        renameExpr(*form.to);
                } else if constexpr (std::is_same_v<F, Expr::SetComprehension> ||
                                     std::is_same_v<F, Expr::SeqComprehension> ||
                                     std::is_same_v<F, Expr::EventSetComprehension>) {
                    // The statements are renamed before the elements, although the elements are
                    // written first: in {x + y | x <- s, y <- t} they use what the generators
                    // bind.
                    size_t pushed = renameStmts(form.stmts);
                    renameExprs(form.elements);
                    popScopes(pushed);
                } else if constexpr (std::is_same_v<F, Expr::MapLiteral>) {
                    renameExprs(form.keys);
                    renameExprs(form.values);
                } else if constexpr (std::is_same_v<F, Expr::Prefix>) {
                    renameExpr(*form.event);
                    // Fields are handled from left to right, each one seeing the variables bound
                    // before it. In c?x!x the output refers to the x just received, and the body
                    // after the prefix sees all of them.
                    size_t pushed = 0;
                    for (PrefixField& field : form.fields) {
                        if (field.kind == PrefixField::Kind::Output) {
                            renameExpr(*field.value);
                            continue;
                        }
                        // The restriction comes before the pattern is bound, so it can use
                        // variables of earlier fields but not the one it restricts.
                        if (field.restriction)
                            renameExpr(*field.restriction);
                        pushPatternScope(*field.pattern);
                        ++pushed;
                    }
                    renameExpr(*form.body);
                    popScopes(pushed);
                } else if constexpr (std::is_same_v<F, Expr::Guard>) {
                    renameExpr(*form.condition);
                    renameExpr(*form.body);
                } else if constexpr (std::is_same_v<F, Expr::ProcessBinary>) {
                    renameExpr(*form.left);
                    if (form.events)
                        renameExpr(*form.events);
                    renameExpr(*form.right);
                } else if constexpr (std::is_same_v<F, Expr::AlphabetisedParallel>) {
                    renameExpr(*form.left);
                    renameExpr(*form.leftAlphabet);
                    renameExpr(*form.rightAlphabet);
                    renameExpr(*form.right);
                } else if constexpr (std::is_same_v<F, Expr::LinkedParallel>) {
                    renameExpr(*form.left);
                    // The generators cover the links only. The left process is renamed before they
                    // are pushed and the right one after they are popped, so neither sees their
                    // variables.
                    size_t pushed = renameStmts(form.stmts);
                    renamePairs(form.links);
                    popScopes(pushed);
                    renameExpr(*form.right);
                } else if constexpr (std::is_same_v<F, Expr::Hiding> || std::is_same_v<F, Expr::Projection>) {
                    renameExpr(*form.process);
                    renameExpr(*form.events);
                } else if constexpr (std::is_same_v<F, Expr::Rename>) {
                    renameExpr(*form.process);
                    // As with links, the generator variables reach the renaming pairs and not the
                    // process.
                    size_t pushed = renameStmts(form.stmts);
                    renamePairs(form.pairs);
                    popScopes(pushed);
                } else if constexpr (std::is_same_v<F, Expr::Replicated>) {
                    if (form.events)
                        renameExpr(*form.events);
                    {
                        // The generators of the links have a scope of their own, popped before the
                        // replicating statements are pushed. The links therefore do not see the
                        // replicated variables, and the body does not see those of the links.
                        size_t pushed = renameStmts(form.linkStmts);
                        renamePairs(form.links);
                        popScopes(pushed);
                    }
                    size_t pushed = renameStmts(form.stmts);
                    if (form.alphabet)
                        renameExpr(*form.alphabet);
                    renameExpr(*form.body);
                    popScopes(pushed);
                } else if constexpr (std::is_same_v<F, Expr::PatternOnly>) {
                    // This form has a place only in patterns, so meeting it during the walk of an
                    // expression is an error. It is reported at the whole expression.
                    errors_.push_back({expr.span, "a pattern is not allowed in an expression"});
                }
            },
            expr.form);
    }

    void renameAssertion(Assertion& assertion)
    {
        std::visit(
            [&](auto& form) {
                using F = std::decay_t<decltype(form)>;
                if constexpr (std::is_same_v<F, Assertion::Refinement>) {
                    renameExpr(*form.spec);
                    renameExpr(*form.impl);
                } else if constexpr (std::is_same_v<F, Assertion::PropertyCheck>) {
                    renameExpr(*form.process);
                    renameExprs(form.trace);
                } else {
                    // The remaining form wraps another assertion, which is renamed in turn; the
                    // options of each layer are handled by its own call.
                    renameAssertion(*form.inner);
                }
            },
            assertion.form);
        for (AssertionOption& option : assertion.options)
            if (option.tauEvents)
                renameExpr(*option.tauEvents);
    }

    std::shared_ptr<const RenamerEnvironment> environment_;
    // The scopes now visible, outermost first; the last element is the innermost. Each push needs
    // a matching pop once its construct is done, apart from the top-level scopes, which stay.
    std::vector<ScopePtr> chain_;
    std::vector<ErrorMessage> errors_;
    std::vector<ErrorMessage> warnings_;
    // Members of modules and instances by the id of their binding: those of the given environment
    // at first, then those met during the walk.
    std::map<uint64_t, std::shared_ptr<const ModuleMembers>> modules_;
    // What each declaration introduced, by its address. This relies on the declarations staying
    // alive and in place for as long as the Renamer is used.
    std::unordered_map<const Decl*, Introduced> introduced_;
    std::unordered_map<const Decl*, ModuleInfo> moduleInfo_;
    std::vector<PendingInstance> pendingInstances_;
    bool definingLevel_ = false; // binding the definitions of a declaration level (these warn of shadowing)
    Introduced* recording_ = nullptr; // where bindAs records what a pattern binding introduces
    bool declaring_ = false; // binding a declaration's own pattern (which may rebind True)
    const Scope* replacingLevel_ = nullptr; // the level of interactive declarations
};

// Builds the next environment: the names of `base`, if there is one, overwritten by those just
// bound. Redefining f interactively therefore points f at the new binding and leaves other names
// alone. The modules come from the renamer, which already holds the earlier ones.
std::shared_ptr<const RenamerEnvironment> environmentWith(const std::shared_ptr<const RenamerEnvironment>& base,
                                                          const Scope& scope, const Renamer& renamer)
{
    auto environment = std::make_shared<RenamerEnvironment>();
    if (base)
        environment->names = base->names;
    for (const auto& [key, binding] : scope.names)
        environment->names[key] = binding;
    environment->modules = renamer.modules();
    return environment;
}

// Copies the session and replaces only its renamer environment, leaving the session passed in
// unchanged.
Session withRenamer(const Session& session, std::shared_ptr<const RenamerEnvironment> environment)
{
    Session result = session;
    result.renamer = std::move(environment);
    return result;
}

} // namespace

// A single shared instance, created on first use. Sharing it is possible because it is const.
std::shared_ptr<const RenamerEnvironment> emptyRenamerEnvironment()
{
    static const auto empty = std::make_shared<const RenamerEnvironment>();
    return empty;
}

// Renames a whole file from an empty environment, so the result replaces the names in the session
// instead of adding to them. The declarations are annotated in place, and the returned file shares
// them with the caller.
RenamedFile renameFile(CSPMMonad& monad, const std::vector<DeclPtr>& decls)
{
    // Renaming recurses per level of nesting: it runs on a stack made for the deepest the parser accepts.
    auto [result, environment] = callOnLargeStack([&] {
        Renamer renamer(emptyRenamerEnvironment());
        ScopePtr scope = renamer.renameTopLevel(decls, false);
        // Must come before the result is built: the session is set further down, so a file with
        // errors does not reach that step.
        renamer.throwIfErrors();
        return std::make_pair(RenamedFile{decls, renamer.warnings()}, environmentWith(nullptr, *scope, renamer));
    });
    monad.setSession(withRenamer(monad.getSession(), environment));
    monad.handleWarnings(result.warnings);
    return result;
}

RenamedFile renameFile(CSPMMonad& monad, const ParsedScript& script)
{
    return renameFile(monad, script.decls);
}

// Renames one expression against the session, which it leaves as it is. The returned pointer is
// the one passed in, now with its names resolved. The session must have a renamer environment.
ExprPtr renameExpression(CSPMMonad& monad, const ExprPtr& expr)
{
    Renamer renamer(monad.getSession().renamer);
    renamer.renameTopLevelExpr(expr);
    renamer.throwIfErrors();
    if (!renamer.warnings().empty())
        monad.handleWarnings(renamer.warnings());
    return expr;
}

// Only declarations change the session; expressions and assertions are merely resolved against it.
// The statement comes back as a copy whose syntax trees are the same ones, annotated in place.
InteractiveStmt renameInteractiveStmt(CSPMMonad& monad, const InteractiveStmt& stmt)
{
    const Session& session = monad.getSession();
    Renamer renamer(session.renamer);
    if (auto* expr = std::get_if<ExprPtr>(&stmt.form)) {
        renamer.renameTopLevelExpr(*expr);
    } else if (auto* assertion = std::get_if<AssertionPtr>(&stmt.form)) {
        renamer.renameTopLevelAssertion(**assertion);
    } else {
        const auto& decls = std::get<std::vector<DeclPtr>>(stmt.form);
        ScopePtr scope = renamer.renameTopLevel(decls, true);
        // Checked before setSession, so a faulty declaration leaves the earlier definitions in
        // force. This branch returns by itself because it has already dealt with errors and
        // warnings.
        renamer.throwIfErrors();
        monad.setSession(withRenamer(session, environmentWith(session.renamer, *scope, renamer)));
        if (!renamer.warnings().empty())
            monad.handleWarnings(renamer.warnings());
        return stmt;
    }
    renamer.throwIfErrors();
    if (!renamer.warnings().empty())
        monad.handleWarnings(renamer.warnings());
    return stmt;
}

// Lists the names the session binds, without the built-ins, which are not part of the environment.
// The key is the spelling to type, such as M::x, whereas the binding's own name would be just x.
// The session's renamer must not be null.
std::vector<BoundName> getBoundNames(const Session& session)
{
    std::vector<BoundName> names;
    for (const auto& [key, binding] : session.renamer->names)
        names.push_back({key, binding});
    return names;
}

} // namespace ScriptFront
