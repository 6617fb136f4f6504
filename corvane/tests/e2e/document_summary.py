# Reads the result documents that corvane wrote in one format and prints what they hold, one line
# per item, tab-separated:
#   assertion  <assertion text>  Passed | Failed | error: <text>  <visited states, or ->
#   print      <statement>       <value> | error: <text>
#   error      <the file's error>
#   document   <its keys>        (only with --keys)
# Line ends and backslashes within texts are written as \n and \\.
# A document that is not well formed ends the program with python's own error, so the caller sees
# what is wrong with it. Usage: document_summary.py json|framed_json|xml <file> [--keys]
import json
import sys
import xml.etree.ElementTree as ElementTree

form, path = sys.argv[1], sys.argv[2]
with open(path, encoding="utf-8") as stream:
    text = stream.read()


def json_documents():
    if form == "framed_json":
        # One document a line, each followed by a line end.
        if text and not text.endswith("\n"):
            raise ValueError("the last framed document has no line end")
        return [json.loads(line) for line in text.split("\n")[:-1]]
    # Documents of several files follow each other directly.
    decoder, at, documents = json.JSONDecoder(), 0, []
    while at < len(text):
        document, at = decoder.raw_decode(text, at)
        documents.append(document)
    return documents


def texts(element):
    return [] if element is None else [child.text or "" for child in element]


def optional_number(element, tag):
    found = element.find(tag)
    return None if found is None else int(found.text)


def xml_documents():
    declaration = '<?xml version="1.0"?>\n'
    if not text.startswith(declaration):
        raise ValueError("no XML declaration")
    documents = []
    for part in text.split(declaration)[1:]:
        root = ElementTree.fromstring(part)
        if root.tag != "file":
            raise ValueError("the root element is " + root.tag)
        document = {}
        for child in root:
            if child.tag == "results":
                document["results"] = [
                    {key: value for key, value in [
                        ("assertion_string", assertion.findtext("assertion_string")),
                        ("errors", texts(assertion.find("errors"))),
                        ("result", optional_number(assertion, "result")),
                        ("visited_states", optional_number(assertion, "visited_states")),
                    ] if value is not None}
                    for assertion in child]
            elif child.tag == "print_statement_results":
                document["print_statement_results"] = [
                    {key: value for key, value in [
                        ("print_statement", statement.findtext("print_statement")),
                        ("errors", texts(statement.find("errors"))),
                        ("result", statement.findtext("result")),
                    ] if value is not None}
                    for statement in child]
            elif child.tag in ("warnings", "errors"):
                document[child.tag] = texts(child)
            else:
                document[child.tag] = child.text
        documents.append(document)
    return documents


def one_line(value):
    return value.replace("\\", "\\\\").replace("\n", "\\n")


def error_text(errors):
    return "error: " + " | ".join(one_line(error) for error in errors)


documents = xml_documents() if form == "xml" else json_documents()
for document in documents:
    if "--keys" in sys.argv:
        print("document\t" + " ".join(document))
    for assertion in document.get("results", []):
        if assertion["errors"]:
            verdict = error_text(assertion["errors"])
        else:
            verdict = ["Failed", "Passed"][assertion["result"]]
        print("assertion\t%s\t%s\t%s" % (one_line(assertion["assertion_string"]), verdict,
                                         assertion.get("visited_states", "-")))
    for statement in document.get("print_statement_results", []):
        value = error_text(statement["errors"]) if statement["errors"] else one_line(statement["result"])
        print("print\t%s\t%s" % (one_line(statement["print_statement"]), value))
    for error in document["errors"]:
        print("error\t" + one_line(error))
