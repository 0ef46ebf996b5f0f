/*
 * Builds a reply as a tree of elements in memory and turns it into text in one recursive pass. A
 * new reply starts as a successful "result", and callers fill it through its root. Failing or
 * renaming a reply puts a fresh root in place of the old one, so children belong after a rename.
 * Escaping happens only while writing, so callers hand over plain text; text escaped beforehand
 * would come out escaped twice.
 */
#include "XmlReply.h"

namespace pvlocal {

std::string XmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Compared as unsigned, because where char is signed the bytes of a UTF-8 sequence are
        // negative and would fall below 0x20.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            // A parser turns a raw tab or line break in an attribute value into a space; a
            // character reference survives.
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out += (u < 0x20 || u == 0x7f) ? '?' : c;
        }
    }
    return out;
}

XmlElement& XmlElement::SetAttribute(const std::string& name, const std::string& value) {
    // A repeated name replaces the value in place, since XML forbids the same attribute twice in
    // an element.
    for (auto& attribute : m_attributes) {
        if (attribute.first == name) {
            attribute.second = value;
            return *this;
        }
    }
    m_attributes.emplace_back(name, value);
    return *this;
}

XmlElement& XmlElement::SetAttribute(const std::string& name, long long value) {
    return SetAttribute(name, std::to_string(value));
}

XmlElement& XmlElement::SetText(std::string text) {
    m_text = std::move(text);
    return *this;
}

XmlElement& XmlElement::AddChild(const std::string& name) {
    m_children.emplace_back(name);
    return m_children.back();
}

XmlElement& XmlElement::AddTextChild(const std::string& name, const std::string& text) {
    return AddChild(name).SetText(text);
}

XmlElement& XmlElement::AddTextChild(const std::string& name, long long value) {
    return AddTextChild(name, std::to_string(value));
}

void XmlElement::Write(std::string& out) const {
    out += '<';
    out += m_name;
    for (const auto& [name, value] : m_attributes) {
        out += ' ';
        out += name;
        out += "=\"";
        out += XmlEscape(value);
        out += '"';
    }
    if (m_text.empty() && m_children.empty()) {
        out += "/>";
        return;
    }
    // Text comes before the children, whichever was set first.
    out += '>';
    out += XmlEscape(m_text);
    for (const auto& child : m_children) {
        child.Write(out);
    }
    out += "</";
    out += m_name;
    out += '>';
}

XmlReply::XmlReply() : m_root("result") {
    m_root.SetAttribute("status", "ok");
}

void XmlReply::Fail(int code, const std::string& text) {
    // The name is copied into the new element before the old root is overwritten.
    m_root = XmlElement(m_root.Name());
    m_root.SetAttribute("status", "fail");
    m_root.AddChild("error").SetAttribute("code", code).SetAttribute("text", text);
    m_failed = true;
    m_code = code;
}

void XmlReply::SetRootName(const std::string& name) {
    m_root = XmlElement(name);
    // The fresh root has no attributes, so the status is set again from m_failed.
    m_root.SetAttribute("status", m_failed ? "fail" : "ok");
}

std::string XmlReply::ToString() const {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    m_root.Write(out);
    out += '\n';
    return out;
}

}  // namespace pvlocal
